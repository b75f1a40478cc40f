/*
 * Every setter of a secret string wipes the old value before replacing it, and the destructor
 * wipes the keys, the cached login data and the accepted passphrase. Values that are not secret
 * are simply reset.
 */
#include "extension/core/session_state.h"

#include "util/secure_wipe.h"

namespace extension {

SessionState::~SessionState() {
  util::wipe(master_key_);
  util::wipe(org_key_);
  util::wipe(cached_login_data_);
  util::wipe(accepted_auth_pass_);
}

void SessionState::unlock(std::string master_key, std::string org_key) {
  // Wiping first clears the old key instead of leaving it to be freed by the move assignment
  // below.
  util::wipe(master_key_);
  util::wipe(org_key_);
  master_key_ = std::move(master_key);
  org_key_ = std::move(org_key);
}

void SessionState::lock() {
  util::wipe(master_key_);
  util::wipe(org_key_);
}

void SessionState::forgetKeysAndLoginData() {
  // Goes through lock() so the key-wiping rule stays in one place.
  lock();
  util::wipe(cached_login_data_);
}

void SessionState::forgetUser() {
  forgetKeysAndLoginData();
  util::wipe(accepted_auth_pass_);
  // The data centre, pending operation and vault tab are not secret, so they are only reset.
  current_data_centre_.reset();
  pending_tab_operation_.reset();
  vault_tab_.reset();
}

void SessionState::cacheLoginData(std::string login_data) {
  util::wipe(cached_login_data_);
  cached_login_data_ = std::move(login_data);
}

void SessionState::acceptAuthPass(std::string authpass) {
  util::wipe(accepted_auth_pass_);
  accepted_auth_pass_ = std::move(authpass);
}

void SessionState::tabNavigated(const platform::Tab& tab) {
  // Only the tab that shows the full-tab view is forgotten; navigations in any other tab change
  // nothing.
  if (vault_tab_ && *vault_tab_ == tab) {
    vault_tab_.reset();
  }
}

Payload SessionState::takePendingTabOperation() {
  Payload operation = std::move(pending_tab_operation_);
  // A moved-from Payload may still hold a value, so it is reset to make the operation no longer
  // pending.
  pending_tab_operation_.reset();
  return operation;
}

}  // namespace extension
