#pragma once

#include <string>

#include "extension/payload.h"
#include "extension/requester.h"

namespace extension {

// The popup's command handler and the operations pages share with it.
class PopupCommands {
 public:
  virtual ~PopupCommands() = default;
  virtual void handlePopupCommand(const std::string& name, const Payload& data) = 0;
  // Stores the session keys and shows the unlocked vault.
  virtual void storeKeys(const std::string& master_key, const std::string& org_key,
                         const Requester& requester) = 0;
  // Keeps `user_info` as the pending tab operation, then opens or focuses the full-tab view.
  virtual void operateInTab(const Payload& user_info) = 0;
};

}  // namespace extension
