#pragma once

#include <string>

#include "extension/popover_controller.h"
#include "extension/popup_commands.h"
#include "extension/session_lock.h"
#include "extension/session_state.h"

namespace extension {

// Stores the keys of the unlocked vault and shows the vault (`storeKeys`); the popup's other
// commands go to `others`. Main-thread only.
class VaultKeyCommands final : public PopupCommands {
 public:
  VaultKeyCommands(SessionState& session, PopoverController& popover, SessionLock& lock,
                   PopupCommands& others)
      : session_(session), popover_(popover), lock_(lock), others_(others) {}

  void handlePopupCommand(const std::string& name, const Payload& data) override {
    others_.handlePopupCommand(name, data);
  }
  // Enlarges the popover, stores the keys, pushes the automatic lock back, sends the popup
  // "showPopupData"; then a page that handed the keys over gets "openTabView", and otherwise
  // the full-tab view, when open, is reloaded to start again unlocked.
  void storeKeys(const std::string& master_key, const std::string& org_key,
                 const Requester& requester) override;
  void operateInTab(const Payload& user_info) override { others_.operateInTab(user_info); }

 private:
  SessionState& session_;
  PopoverController& popover_;
  SessionLock& lock_;
  PopupCommands& others_;
};

}  // namespace extension
