#pragma once

#include <string>

#include "extension/core/payload.h"

namespace extension {

// The popup's command handler and the full-tab view's operations that pages share with it.
class PopupCommands {
 public:
  virtual ~PopupCommands() = default;
  virtual void handlePopupCommand(const std::string& name, const Payload& data) = 0;
  // Keeps `user_info` as the pending tab operation, then opens or focuses the full-tab view.
  virtual void operateInTab(const Payload& user_info) = 0;
};

}  // namespace extension
