#pragma once

#include <string>

#include "extension/core/payload.h"
#include "extension/core/popover.h"
#include "extension/core/router_targets.h"

namespace extension {

// Receives the popup page's commands ("popup" script messages, and "checkLogin" each time the
// popover appears).
class PopupCommandHandler {
 public:
  virtual ~PopupCommandHandler() = default;
  virtual void handlePopupCommand(const std::string& name, const Payload& data) = 0;
};

// Routes the popup's 25 commands to the same operations page messages reach, answering the
// popup; the table is in popup_command_router.cc. Every command but "getLoginData",
// "popupLoaded" and "checkLogin" first counts as user activity, an unknown name included,
// which is then logged. A command whose required keys are missing or of another kind does
// nothing. Main-thread only.
class PopupCommandRouter final : public PopupCommandHandler {
 public:
  PopupCommandRouter(RouterTargets targets, Popover& popover)
      : targets_(targets), popover_(popover) {}

  void handlePopupCommand(const std::string& name, const Payload& data) override;

  // "popupLoaded": from now on "checkLogin" brings the popup up to date; never cleared.
  void popupLoaded();
  // "checkLogin": once the popup page has loaded, pauses it and checks the login state.
  void checkLogin();

 private:
  RouterTargets targets_;
  Popover& popover_;
  bool popup_loaded_ = false;
};

}  // namespace extension
