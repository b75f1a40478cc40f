#pragma once

#include <string>

#include "extension/core/inactivity_timer.h"
#include "extension/core/popover.h"
#include "extension/core/session_state.h"
#include "extension/vault/vault_keys.h"

namespace extension {

// Stores the keys of the unlocked vault and shows the vault. Main-thread only.
class VaultKeyCommands final : public VaultKeys {
 public:
  VaultKeyCommands(SessionState& session, Popover& popover, InactivityTimer& inactivity)
      : session_(session), popover_(popover), inactivity_(inactivity) {}

  // Enlarges the popover, stores the keys, pushes the automatic lock back, sends the popup
  // "showPopupData"; then a page that handed the keys over gets "openTabView", and otherwise
  // the full-tab view, when open, is reloaded to start again unlocked.
  void storeKeys(const std::string& master_key, const std::string& org_key,
                 const Requester& requester) override;

 private:
  SessionState& session_;
  Popover& popover_;
  InactivityTimer& inactivity_;
};

}  // namespace extension
