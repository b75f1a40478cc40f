#pragma once

#include <optional>
#include <string>

#include "extension/payload.h"
#include "platform/browser.h"

namespace extension {

// The extension's process-wide session, in memory only and never logged: built empty by the
// composition root and shared by reference. Main-thread only. The vault is unlocked exactly
// when `master_key` is present.
struct SessionState {
  std::optional<std::string> master_key;
  std::optional<std::string> org_key;
  // What a locked script needs to unlock offline, as a script handed it over.
  std::optional<std::string> cached_login_data;
  // The derived passphrase value the server last accepted; the vault load sends it.
  std::optional<std::string> accepted_auth_pass;
  // The tab that shows the full-tab view, while it does.
  std::optional<platform::Tab> vault_tab;
  // A popup or page operation waiting for the full-tab view to open.
  Payload pending_tab_operation;
  // The signed-in user's data centre ("us", "eu", ...), as last read from the sign-in; picks
  // the API host.
  std::optional<std::string> current_data_centre;

  bool isUnlocked() const { return master_key.has_value(); }
};

}  // namespace extension
