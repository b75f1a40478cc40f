#include "hostapp/app_delegate.h"

#include "hostapp/hand_over_request.h"

namespace hostapp {

AppDelegate::AppDelegate(Services services)
    : services_(std::move(services)),
      view_controller_(
          {services_.window, services_.log, services_.preferences, services_.find_browsers},
          [this] { signOut(); }),
      sign_in_agent_(services_.window, services_.http, [this] { showSignIn(); }) {}

std::string AppDelegate::signedInText() {
  return services_.auth.isUserSignedIn() ? "true" : "false";
}

void AppDelegate::applicationDidFinishLaunching() {
  services_.log.line("\n\n applicationDidFinishLaunching :  " + signedInText());
  if (!services_.auth.isUserSignedIn()) {
    showSignIn();
    return;
  }
  postUpdateWebView();
}

void AppDelegate::applicationDidBecomeActive(const std::optional<std::string>& parameter) {
  logoutCheck(parameter);
}

void AppDelegate::applicationShouldHandleReopen(const std::optional<std::string>& parameter) {
  services_.log.line("\n\n applicationShouldHandleReopen :  " + signedInText());
  logoutCheck(parameter);
  // A start of the program is the user asking for its window, visible or not.
  services_.window.present();
}

void AppDelegate::logoutCheck(const std::optional<std::string>& parameter) {
  if (handOverOf(parameter) == HandOver::logout) {
    signOut();
  }
}

void AppDelegate::signOut() {
  services_.auth.revokeAccessToken([log = &services_.log](std::optional<std::string> error) {
    if (error) {
      log->line("Error revoking access token");
      log->line("keyrona: " + *error);
    }
  });
  showSignIn();
}

void AppDelegate::showSignIn() {
  services_.log.line("\n\n Loading sign in page");
  ++sign_in_shown_;
  view_controller_.showLoadingHTML();
  services_.window.present();
  services_.main_queue.post([this] { presentSignIn(); });
}

void AppDelegate::presentSignIn() {
  // One sign-in at a time: a sign-in page asked for again shows the open one.
  if (sign_in_agent_.isSignInOpen()) {
    sign_in_agent_.showAgain();
    return;
  }
  services_.auth.presentSignIn(
      sign_in_agent_, [this](std::optional<std::string> token, std::optional<std::string> error) {
        sign_in_agent_.signInEnded();
        if (token) {
          postUpdateWebView();
        }
        if (error) {
          services_.log.line("Error opening Sign in page : " + *error);
        }
      });
}

void AppDelegate::postUpdateWebView() {
  services_.main_queue.post([this, shown = sign_in_shown_] {
    if (shown == sign_in_shown_) {
      view_controller_.updateWebView();
    }
  });
}

}  // namespace hostapp
