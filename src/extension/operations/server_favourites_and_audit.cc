/*
 * Turns page payloads into POST bodies for the favourites and audit endpoints, each body sent as a
 * JSON string under the input-data key. A favourite change reaches the store only from the reply
 * callback, and only when the reply envelope reports success. That callback first locks a weak
 * pointer to alive_, so a reply that arrives after this object is destroyed touches nothing. The
 * audit request goes out with an empty callback.
 */
#include "extension/operations/server_favourites_and_audit.h"

#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/json_string.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"
#include "extension/operations/operations_names.h"
#include "store/kv_db.h"
#include "store/secret_search_index.h"

namespace extension {
namespace {

namespace n = names;

}  // namespace

void ServerFavouritesAndAudit::changeFavorites(const Requester& /*requester*/,
                                               const Payload& user_info) {
  const auto secret_id = readString(user_info, n::kKeyId);
  const auto favorite = readBool(user_info, n::kKeyFavorite);
  // Both keys must be present with the right JSON type; a numeric id or the string "true" is
  // rejected, and nothing is sent.
  if (!secret_id || !favorite) {
    return;
  }
  const util::Json body{{n::kFavorites, util::Json::array({{{n::kFavoriteSecretId, *secret_id},
                                                            {n::kKeyFavorite, *favorite}}})}};
  auto& api = services_.api;
  api.sendAPIRequest("POST", api.apiBaseURL() + std::string(api::kFavourites),
                     util::Json{{api::kInputData, jsonString(body, services_.log)}},
                     [this, alive = std::weak_ptr<bool>(alive_), secret_id = *secret_id,
                      favorite = *favorite](std::optional<std::string> reply) {
                       if (!alive.lock()) {
                         return;
                       }
                       const auto envelope = parseEnvelope(reply);
                       if (envelope && envelope->success) {
                         storeFavorite(secret_id, favorite);
                       }
                     });
}

void ServerFavouritesAndAudit::storeFavorite(const std::string& secret_id, bool favorite) {
  // When the id does not parse as a decimal integer, the store stays unchanged even though the
  // server accepted the change.
  const auto id = store::parseDecimalInteger(secret_id);
  if (!id) {
    return;
  }
  const auto predicate = store::Predicate::equals("secretId", *id);
  const store::AttributeValues values = {{"is_favorite", favorite}};
  services_.db.updateFirstRecord(store::Entity::Secrets, predicate, values);
  const std::int64_t ids[] = {*id};
  // The search index is told after the Secrets record changes, so favourite searches see the new
  // flag.
  services_.index.secretsChanged(ids);
  // The folder being viewed shows the mark too, when it holds the secret.
  services_.db.updateFirstRecord(store::Entity::FolderSecrets, predicate, values);
}

void ServerFavouritesAndAudit::auditSecretAccess(const Requester& /*requester*/,
                                                 const Payload& user_info) {
  const auto secret_id = readString(user_info, n::kKeyId);
  const auto name = readString(user_info, n::kKeyName);
  const auto used = readBool(user_info, n::kKeyAuditType);
  if (!secret_id || !name || !used) {
    return;
  }
  // A missing or non-string reason becomes "N/A", and the same text fills "remarks"; a reason of
  // 42 goes out as "N/A".
  const std::string reason =
      readString(user_info, n::kKeyReason).value_or(std::string(n::kNoReason));
  const util::Json body{
      {n::kOperationDetails,
       util::Json::array({{{n::kOperatedOnId, *secret_id},
                           {n::kOperatedOnName, *name},
                           {n::kOperationType, *used ? n::kSecretAccessed : n::kSecretViewed},
                           {n::kScope, n::kSecretScope},
                           {n::kKeyReason, reason},
                           {n::kRemarks, reason}}})}};
  auto& api = services_.api;
  // The reply tells the user nothing: it is not read.
  api.sendAPIRequest("POST", api.apiBaseURL() + std::string(api::kAudit),
                     util::Json{{api::kInputData, jsonString(body, services_.log)}},
                     [](std::optional<std::string>) {});
}

}  // namespace extension
