#pragma once

#include "extension/core/payload.h"

namespace extension {

// The popup's own operations: the full-tab view ("KvTab.html" in an ordinary tab), the popup
// page opened in a tab, and the service's web application.
class PopupCommands {
 public:
  virtual ~PopupCommands() = default;
  // Focuses the full-tab view when there is one, else opens it.
  virtual void openTabView() = 0;
  // Opens the web application in a new active tab of the active window.
  virtual void launchWebsite() = 0;
  // Opens the popup page in a tab, which then counts as the full-tab view.
  virtual void initiateDevMode() = 0;
  // Keeps `user_info` (also none) as the pending tab operation, then opens or focuses the
  // full-tab view and dismisses the popover.
  virtual void operateInTab(const Payload& user_info) = 0;
};

}  // namespace extension
