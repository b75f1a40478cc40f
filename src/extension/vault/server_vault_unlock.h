#pragma once

#include <memory>
#include <string>

#include "extension/api/api_client.h"
#include "extension/core/session_state.h"
#include "extension/vault/vault_loader.h"
#include "extension/vault/vault_unlock.h"
#include "platform/host_app_launcher.h"
#include "platform/log.h"
#include "platform/task_poster.h"
#include "session/user_session.h"

namespace store {
class KvDB;
}

namespace extension {

// The vault's unlock with the password server: tells a script in which state the session is,
// fetches what the script derives the master key from, lets the server confirm the derived
// passphrase value, and keeps the accepted value and the cached login data in the session
// state (docs/vault.md). Requests that get no usable reply leave their script unanswered,
// except the passphrase check, which then answers "authPassInvalid". Main-thread only;
// replies and the login-data join run on the main loop.
class ServerVaultUnlock final : public VaultUnlock {
 public:
  struct Services {
    SessionState& session;
    ApiClient& api;
    session::UserSession& user_session;
    // Read for the full-tab view's "cardView".
    store::KvDB& store;
    // Started when the full-tab view opens on a locked vault.
    VaultLoader& loader;
    platform::HostAppLauncher& host_app;
    platform::TaskPoster& main_loop;
    platform::Log& log;
  };

  explicit ServerVaultUnlock(Services services) : services_(services) {}

  void checkLoginState(const Requester& requester) override;
  void fetchLoginData(const Requester& requester) override;
  void storeLoginData(const Payload& user_info) override;
  void validatePassphrase(const std::string& authpass, const Requester& requester,
                          const Payload& user_info) override;
  void sendTabViewKeys(const platform::Page& page, const platform::Tab& tab) override;

 private:
  void resumeSession(const Requester& requester);
  // Forgets the keys and the cached login data, then launches the host application with the
  // "logout" request: its sign-in window takes over.
  void handOverSignedOutUser();

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
