#pragma once

#include <string>

#include "extension/core/payload.h"
#include "extension/core/popup_command_router.h"
#include "platform/log.h"

namespace extension {

// The popup's incoming side: the popover's appearance and the script messages the popup page
// posts to its handlers "popup" and "print". Messages to the page, its size and its dismissal
// go through the `Popover` (core/popover.h). One per process. Main-thread only.
class PopoverController {
 public:
  explicit PopoverController(platform::Log& log) : log_(log) {}

  void setCommandHandler(PopupCommandHandler& commands) { commands_ = &commands; }

  // The popover appeared: the command "checkLogin" without data.
  void viewDidAppear();
  void viewDidDisappear() {}
  // A script message posted by the popup page to the handler `handler`.
  void didReceiveScriptMessage(const std::string& handler, const util::Json& body);

 private:
  platform::Log& log_;
  PopupCommandHandler* commands_ = nullptr;
};

}  // namespace extension
