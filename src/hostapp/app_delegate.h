#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/app_window.h"
#include "hostapp/browser_report.h"
#include "hostapp/extension_preferences.h"
#include "hostapp/view_controller.h"
#include "hostapp/web_view_authorization_agent.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/task_poster.h"
#include "session/nerova_auth.h"

namespace hostapp {

// The host app's life: start-up, the "logout" hand-over from the extension, reopening, and
// the sign-in page in the window. It keeps no session of its own: every decision asks the
// sign-in component. Main thread only; the sign-in page and "updateWebView" are queued on the
// main loop, so they run after the call that asked for them has returned.
class AppDelegate {
 public:
  struct Services {
    session::NerovaAuth& auth;
    AppWindow& window;
    platform::Log& log;
    platform::TaskPoster& main_queue;
    net::HttpClient& http;
    ExtensionPreferences& preferences;
    std::function<std::vector<BrowserEntry>()> find_browsers;
  };

  explicit AppDelegate(Services services);
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Once, when the window exists: the sign-in page for a signed-out user, else the
  // instructions page.
  void applicationDidFinishLaunching();
  // The start of the program with its request `parameter` (see hand_over_request.h).
  void applicationDidBecomeActive(const std::optional<std::string>& parameter);
  // A later start of the program while it runs, with its request `parameter`.
  void applicationShouldHandleReopen(const std::optional<std::string>& parameter);
  // Shows the sign-in page in the window and signs the user in there.
  void showSignIn();

  ViewController& viewController() { return view_controller_; }
  WebViewAuthorizationAgent& signInAgent() { return sign_in_agent_; }

 private:
  // "logout": revokes the sign-in and shows the sign-in page without waiting for the
  // revocation. Any other parameter, or none, changes nothing.
  void logoutCheck(const std::optional<std::string>& parameter);
  void signOut();
  void presentSignIn();
  // Queues "updateWebView". It is dropped when the sign-in page is shown before it runs, so a
  // sign-out that comes right after start-up is not covered by the instructions page.
  void postUpdateWebView();
  std::string signedInText();

  Services services_;
  ViewController view_controller_;
  WebViewAuthorizationAgent sign_in_agent_;
  int sign_in_shown_ = 0;  // how often showSignIn ran
};

}  // namespace hostapp
