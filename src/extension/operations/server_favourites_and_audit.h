#pragma once

#include <cstdint>
#include <memory>

#include "extension/operations/favourites_and_audit.h"
#include "platform/log.h"

namespace store {
class KvDB;
class SecretSearchIndex;
}  // namespace store

namespace extension {

class ApiClient;

// Marks secrets as favourites on the server, mirroring an accepted change into the store, and
// records audit events for secrets the user viewed or used (docs/secret-operations.md). Neither
// answers the requester: a request without the keys it needs is dropped, a refused favourite
// leaves the stored flag as it was, and the audit's reply is not read. Replies arrive on the
// main thread; main-thread only.
class ServerFavouritesAndAudit final : public FavouritesAndAudit {
 public:
  struct Services {
    ApiClient& api;
    store::KvDB& db;
    store::SecretSearchIndex& index;
    platform::Log& log;
  };

  explicit ServerFavouritesAndAudit(Services services) : services_(services) {}

  // {"id": string, "favorite": Boolean}.
  void changeFavorites(const Requester& requester, const Payload& user_info) override;
  // {"id": string, "name": string, "type": Boolean (true: used, false: viewed), "reason":
  // string (optional)}.
  void auditSecretAccess(const Requester& requester, const Payload& user_info) override;

 private:
  void storeFavorite(const std::string& secret_id, bool favorite);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
