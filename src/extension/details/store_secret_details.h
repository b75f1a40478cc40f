#pragma once

#include <memory>
#include <optional>
#include <string>

#include "extension/details/secret_details.h"
#include "platform/log.h"
#include "platform/task_poster.h"
#include "util/json.h"

namespace store {
class KvDB;
class ReferenceQuery;
struct Secrets;
}  // namespace store

namespace extension {

class ApiClient;

// A secret's details as pages, the popup and playback receive them (docs/secret-details.md):
// built from the stored secret, its type's field list, the password policies and two settings;
// for a secret under access control, whose stored record holds no usable data, taken from the
// server (GET_SECRET_DETAILS) instead.
//
// An identifier that is not a decimal integer or names no stored secret, and a server reply that
// is not a success, are logged and answered with nothing. Replies arrive on the main thread;
// main-thread only.
class StoreSecretDetails final : public SecretDetails {
 public:
  struct Services {
    store::KvDB& db;
    store::ReferenceQuery& reference;
    ApiClient& api;
    // The popup gets its details after the current work item, as it gets other completions.
    platform::TaskPoster& main_loop;
    platform::Log& log;
  };

  explicit StoreSecretDetails(Services services) : services_(services) {}

  void fetchSecretDetails(const std::string& secret_id, DetailsCompletion done) override;
  void showSecret(const Requester& requester, const std::string& secret_id) override;
  void showEditSecret(const Requester& requester, const std::string& secret_id) override;
  std::optional<std::string> getSecretData(const std::string& secret_id) override;
  std::optional<util::Json> checkoutSecretDetails(const std::string& secret_id,
                                                  const util::Json& checkout) override;

 private:
  // The stored secret `secret_id`; nothing, logged, when there is none.
  std::optional<store::Secrets> findSecret(const std::string& secret_id);
  // The field list of the secret's type; nothing, logged, when the type is not stored.
  std::optional<util::Json> fieldsOf(const store::Secrets& secret);
  void fetchFromServer(const std::string& secret_id, const store::Secrets& secret,
                       DetailsCompletion done);
  // Sends the details under `name`, to the popup after the current work item.
  void sendDetails(const Requester& requester, std::string_view name, const std::string& secret_id);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
