#pragma once

#include <optional>
#include <string>

#include "extension/core/payload.h"
#include "platform/browser.h"

namespace extension {

// The extension's process-wide session, in memory only and never logged: built empty by the
// composition root and shared by reference. Main-thread only. The vault is unlocked exactly
// when the master key is present. Key material and passphrase values are wiped from memory
// when they are forgotten.
class SessionState {
 public:
  SessionState() = default;
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;
  ~SessionState();

  bool isUnlocked() const { return master_key_.has_value(); }
  const std::optional<std::string>& masterKey() const { return master_key_; }
  const std::optional<std::string>& orgKey() const { return org_key_; }
  // Both keys, when both are present.
  bool hasBothKeys() const { return master_key_ && org_key_; }

  // Holds the keys of the unlocked vault.
  void unlock(std::string master_key, std::string org_key);
  // Forgets the keys; what a locked script needs to unlock offline stays.
  void lock();
  // Forgets the keys and the cached login data: the user signed out elsewhere.
  void forgetKeysAndLoginData();
  // Forgets everything of the signed-in user: keys, cached login data, the accepted passphrase
  // value, the data centre, the pending tab operation and the full-tab view's tab.
  void forgetUser();

  // What a locked script needs to unlock offline, as a script handed it over.
  const std::optional<std::string>& cachedLoginData() const { return cached_login_data_; }
  void cacheLoginData(std::string login_data);

  // The derived passphrase value the server last accepted; the vault load sends it.
  const std::optional<std::string>& acceptedAuthPass() const { return accepted_auth_pass_; }
  void acceptAuthPass(std::string authpass);

  // The signed-in user's data centre ("us", "eu", ...), as last read from the sign-in; picks
  // the API host.
  const std::optional<std::string>& currentDataCentre() const { return current_data_centre_; }
  void setCurrentDataCentre(std::optional<std::string> data_centre) {
    current_data_centre_ = std::move(data_centre);
  }

  // The tab that shows the full-tab view, while it does.
  const std::optional<platform::Tab>& vaultTab() const { return vault_tab_; }
  void showVaultIn(const platform::Tab& tab) { vault_tab_ = tab; }
  void forgetVaultTab() { vault_tab_.reset(); }
  // `tab` loaded another document: it no longer shows the full-tab view, if it did.
  void tabNavigated(const platform::Tab& tab);

  // A popup or page operation waiting for the full-tab view to open.
  void setPendingTabOperation(Payload operation) { pending_tab_operation_ = std::move(operation); }
  // The pending operation, which is then no longer pending.
  Payload takePendingTabOperation();

 private:
  std::optional<std::string> master_key_;
  std::optional<std::string> org_key_;
  std::optional<std::string> cached_login_data_;
  std::optional<std::string> accepted_auth_pass_;
  std::optional<std::string> current_data_centre_;
  std::optional<platform::Tab> vault_tab_;
  Payload pending_tab_operation_;
};

}  // namespace extension
