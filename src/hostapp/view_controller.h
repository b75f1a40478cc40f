#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "hostapp/app_window.h"
#include "hostapp/browser_report.h"
#include "hostapp/extension_preferences.h"
#include "platform/log.h"

namespace hostapp {

// The web view's side of the window: our two pages, and the script messages that the
// instructions page posts to the handler "app" (hostapp/app_message.h). Messages are taken
// only from our own pages, never from the accounts server's. Main thread only.
class ViewController {
 public:
  struct Services {
    AppWindow& window;
    platform::Log& log;
    ExtensionPreferences& preferences;
    std::function<std::vector<BrowserEntry>()> find_browsers;
  };

  // `sign_out` revokes the sign-in and shows the sign-in page.
  ViewController(Services services, std::function<void()> sign_out)
      : services_(std::move(services)), sign_out_(std::move(sign_out)) {}

  // The web view is in the window: shows the loading page.
  void viewDidLoad() { showLoadingHTML(); }
  void showLoadingHTML();
  // Shows the instructions page; each call loads it anew.
  void updateWebView();
  // A page finished loading at `uri`: the instructions page is told which browsers are here
  // and whether our native-messaging host is installed for each.
  void pageLoaded(std::string_view uri);
  // `body_json`: the JSON text of a message that the page at `page_uri` posted to "app".
  void didReceiveScriptMessage(std::string_view page_uri, std::string_view body_json);

 private:
  void showBrowserReport();

  Services services_;
  std::function<void()> sign_out_;
};

}  // namespace hostapp
