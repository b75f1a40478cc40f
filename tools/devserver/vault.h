#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/exchange.h"
#include "devserver/result.h"
#include "devserver/sharing.h"
#include "devserver/vault_records.h"
#include "util/json.h"

namespace devserver {

// What the vault load sends, taken under the lock and serialised afterwards.
struct VaultLoad {
  int64_t me = 0;
  util::Json user_config;
  util::Json secret_types;     // "SECRETTYPECOLUMNS"
  util::Json never_save_urls;  // "NEVER_SAVE_URL"
  std::vector<std::shared_ptr<const Secret>> secrets;
};

// Paging of a list request: `rows` < 0 means all rows.
struct Page {
  int64_t number = 0;
  int64_t rows = -1;
};

// The signed-in user's vault and everything the password API changes in it. Every operation
// answers the Details of its reply or the Failure to report; the routes wrap them in envelopes.
// Thread-safe: the HTTP server calls it from its worker threads.
class Vault {
 public:
  enum class AutoApprove { yes, no };

  explicit Vault(VaultData data, AutoApprove auto_approve = AutoApprove::no);

  // Returns to the data the vault was created with.
  void reset();

  int64_t userId() const;

  util::Json loginAccount() const;
  util::Json orgKeys() const;
  util::Json isValidAuthPass(std::string_view value) const;
  // `auth_pass`, when sent, must be the accepted value; `limit` < 0 loads every secret.
  Result<VaultLoad> openVault(const std::optional<std::string>& auth_pass, int64_t limit) const;
  util::Json chambers(Page page) const;
  util::Json passwordPolicies() const;
  Result<util::Json> folderSecrets(std::string_view folder_id, bool ascending, Page page) const;
  Result<util::Json> secretDetails(std::string_view secret_id) const;
  Result<util::Json> recordings(std::string_view url) const;

  Result<util::Json> addSecret(const util::Json& input);
  Result<util::Json> editSecret(std::string_view secret_id, const util::Json& input);
  Result<util::Json> deleteSecrets(std::string_view secret_ids);
  Result<util::Json> changeFavourites(const util::Json& input);
  Result<util::Json> audit(const util::Json& input);

  Result<util::Json> requestAccess(std::string_view secret_id, const util::Json& data);
  Result<util::Json> checkOut(std::string_view request_id);
  Result<util::Json> checkIn(std::string_view request_id);
  Result<util::Json> requestDetails(std::string_view request_id) const;
  Result<util::Json> cancelRequest(std::string_view request_id);
  // What the approver does; reached through the admin endpoints.
  Result<util::Json> decideRequest(std::string_view request_id, bool approve);

  using ShareKind = devserver::ShareKind;
  Result<util::Json> shares(std::string_view secret_id, ShareKind kind) const;
  Result<util::Json> changeShares(std::string_view secret_id, ShareKind kind,
                                  std::string_view input);

  Result<util::Json> addNeverSaveUrl(const Params& data);
  Result<util::Json> deleteNeverSaveUrl(const Params& data);
  Result<util::Json> secretFile(std::string_view secret_id, std::string_view file_id) const;

  std::vector<util::Json> auditTrail() const;

 private:
  mutable std::mutex mutex_;
  const VaultData initial_;
  VaultData data_;
  const AutoApprove auto_approve_;
  int64_t next_id_ = 0;
};

// Decimal text of a non-negative identifier; nothing for anything else.
std::optional<int64_t> parseId(std::string_view text);

// The secret whose identifier `id` names, or null; the caller holds the vault's lock.
const Secret* findSecret(const VaultData& data, std::string_view id);

// Replaces the stored secret with a changed copy.
void storeSecret(VaultData& data, Secret secret);

// Whether the organisation setting `name` is on.
bool settingEnabled(const VaultData& data, std::string_view name);

// The host of `url_or_host` in lower case without one leading "www.".
std::string normalisedHost(std::string_view url_or_host);

}  // namespace devserver
