#include "hostapp/web_view_authorization_agent.h"

namespace hostapp {
namespace {

// "scheme://authority/" of `url`, or "" when it has none.
std::string originOf(const std::string& url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    return "";
  }
  const auto path = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path) + "/";
}

}  // namespace

void WebViewAuthorizationAgent::open(const std::string& authorization_url,
                                     const std::string& redirect_uri, Failure fail) {
  attempt_ = Attempt{authorization_url, redirect_uri, originOf(authorization_url), std::move(fail)};
  window_.loadUrl(authorization_url);
}

bool WebViewAuthorizationAgent::isRedirectTo(const std::string& url,
                                             const std::string& redirect_uri) const {
  // The listener answers only its own path; anything after it but a query is another address.
  return url == redirect_uri ||
         (url.starts_with(redirect_uri) && url.size() > redirect_uri.size() &&
          (url[redirect_uri.size()] == '?' || url[redirect_uri.size()] == '#'));
}

WebViewAuthorizationAgent::Navigation WebViewAuthorizationAgent::decideNavigation(
    const std::string& url) {
  if (!attempt_ || !isRedirectTo(url, attempt_->redirect_uri)) {
    return Navigation::allow;
  }
  if (attempt_->ended) {
    stale_redirect_();
    return Navigation::ignore;
  }
  if (attempt_->delivered) {
    return Navigation::ignore;  // the page sent its answer twice; the first one counts
  }
  attempt_->delivered = true;
  net::HttpRequest delivery;
  // The fragment never goes to a server.
  delivery.url = url.substr(0, url.find('#'));
  http_.send(std::move(delivery), [fail = attempt_->fail](net::HttpResponse delivered) {
    if (!delivered.completed) {
      fail("cannot deliver the sign-in to this program: " + delivered.error);
    }
  });
  return Navigation::ignore;
}

void WebViewAuthorizationAgent::loadFailed(const std::string& url, const std::string& error) {
  if (!isSignInOpen() || attempt_->delivered || attempt_->accounts_origin.empty() ||
      !url.starts_with(attempt_->accounts_origin)) {
    return;
  }
  attempt_->fail("cannot open the sign-in page: " + error);
}

void WebViewAuthorizationAgent::signInEnded() {
  if (attempt_) {
    attempt_->ended = true;
  }
}

void WebViewAuthorizationAgent::showAgain() {
  // Once the answer is on its way the page has done its part.
  if (isSignInOpen() && !attempt_->delivered) {
    window_.loadUrl(attempt_->authorization_url);
  }
}

}  // namespace hostapp
