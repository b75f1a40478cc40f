#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hostapp/app_window.h"
#include "net/http_client.h"
#include "session/authorization_agent.h"

namespace hostapp {

// Shows the accounts server's authorization page in the app's window. The redirect that
// carries the server's answer is caught before the web view follows it and is never loaded:
// it is handed to the sign-in's loopback listener with a request of our own, so the code and
// state reach the OAuth client through the same door as from any other agent, and never a
// page or the web view's history. Main thread only.
class WebViewAuthorizationAgent final : public session::AuthorizationAgent {
 public:
  enum class Navigation { allow, ignore };

  // Called with a redirect to a sign-in that has already ended (it timed out, or its answer
  // was refused): its page outlived it, and the user needs a new one.
  using StaleRedirect = std::function<void()>;

  WebViewAuthorizationAgent(AppWindow& window, net::HttpClient& http, StaleRedirect stale_redirect)
      : window_(window), http_(http), stale_redirect_(std::move(stale_redirect)) {}

  void open(const std::string& authorization_url, const std::string& redirect_uri,
            Failure fail) override;

  // Asked by the web view before it follows `url`: a link, a form, a server's redirect.
  Navigation decideNavigation(const std::string& url);
  // A load in the web view failed (not one that we cancelled or replaced). While the
  // sign-in's page is shown and has not answered, a failure to load from the accounts server
  // ends the sign-in with `error`.
  void loadFailed(const std::string& url, const std::string& error);
  // The sign-in that this agent serves has ended, whatever its outcome.
  void signInEnded();

  // A sign-in is waiting for its answer.
  bool isSignInOpen() const { return attempt_ && !attempt_->ended; }
  // Shows the open sign-in's page again, unless its answer has already been caught.
  void showAgain();

 private:
  struct Attempt {
    std::string authorization_url;
    std::string redirect_uri;
    std::string accounts_origin;  // "https://host:port/" of the authorization page
    Failure fail;
    bool delivered = false;
    bool ended = false;
  };

  bool isRedirectTo(const std::string& url, const std::string& redirect_uri) const;

  AppWindow& window_;
  net::HttpClient& http_;
  StaleRedirect stale_redirect_;
  std::optional<Attempt> attempt_;
};

}  // namespace hostapp
