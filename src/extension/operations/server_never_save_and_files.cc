/*
 * Keeps the never-save list in step between the server and the local store, and fetches files
 * attached to secrets for a page. Each server call is a POST through the API client whose reply
 * callback first checks the `alive_` token, so a reply that arrives after this object is destroyed
 * is dropped instead of touching its members. Additions reach the store only through
 * storeNeverSaveUrl, once the reply carries the success status and a decimal identifier. Removals
 * must pass removalAccepted and then removeStoredUrl before the page hears of success. Listing
 * reads only the store and never calls the server.
 */
#include "extension/operations/server_never_save_and_files.h"

#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"
#include "extension/operations/operations_names.h"
#include "store/kv_db.h"

namespace extension {
namespace {

namespace n = names;

// The text under `key` of the object `json`, if it is text.
const std::string* textOf(const util::Json& json, std::string_view key) {
  // Anything that is not an object also gives nullptr, so callers can pass any part of a reply
  // without checking its type first.
  if (!json.is_object()) {
    return nullptr;
  }
  const auto found = json.find(std::string(key));
  if (found == json.end() || !found->is_string()) {
    return nullptr;
  }
  // The pointer points into `json`, so it is valid only while that object lives unchanged.
  return &found->get_ref<const std::string&>();
}

// The page's data as the server's form parameters, for the operation `operation`.
util::Json operationParameters(const util::Json& data, std::string_view operation) {
  // The page's fields travel unchanged; the operation name is added beside them and replaces any
  // page field under the same key.
  util::Json parameters = data;
  parameters[std::string(n::kKeyOperationName)] = operation;
  return parameters;
}

// Whether the server let the site go: it did, or it no longer had it.
bool removalAccepted(const std::optional<ReplyEnvelope>& envelope) {
  // A missing, unsuccessful or detail-less envelope counts as refused before any text is read.
  if (!envelope || !envelope->success || !envelope->details) {
    return false;
  }
  const std::string* status = textOf(*envelope->details, n::kReplyStatus);
  const std::string* message = textOf(*envelope->details, n::kReplyMessage);
  // Either test alone is enough: a "failed" status with the exact already-deleted message is
  // accepted. The message is compared case-sensitively, so "already Deleted" is refused.
  return (status && *status == n::kReplySuccess) || (message && *message == n::kUrlAlreadyDeleted);
}

}  // namespace

void ServerNeverSaveAndFiles::sendNeverSaveUrls(const Requester& requester) {
  // A failed read gives no value, which is told apart from an empty list below.
  const auto records = services_.db.fetchRecords<store::NeverSaveUrls>();
  if (!records) {
    // The page still gets its message, without payload, when the store cannot be read.
    requester.send(n::kPopulateNeverSaveUrls);
    return;
  }
  util::Json entries = util::Json::array();
  for (const auto& record : *records) {
    // The numeric id is sent as text, e.g. 42 becomes "42".
    util::Json entry{{n::kKeyId, std::to_string(record.id)}};
    // A record without a URL is listed with its id only.
    if (record.url) {
      entry[std::string(n::kKeyUrl)] = *record.url;
    }
    entries.push_back(std::move(entry));
  }
  requester.send(n::kPopulateNeverSaveUrls, util::Json{{n::kKeyNeverSaveUrls, std::move(entries)}});
}

void ServerNeverSaveAndFiles::neverSave(const Requester& /*requester*/, const Payload& user_info) {
  // Without page data nothing is sent and nothing answered.
  if (!user_info) {
    return;
  }
  auto& api = services_.api;
  api.sendAPIRequest("POST", api.apiBaseURL() + std::string(api::kOthers),
                     operationParameters(*user_info, n::kNeverSaveUrlOperation),
                     [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::string> body) {
                       // The callback captures `this`. The weak pointer expires once this object
                       // and its `alive_` are destroyed, so a late reply must stop here.
                       if (!alive.lock()) {
                         return;
                       }
                       const auto envelope = parseEnvelope(body);
                       // Every other reply is dropped silently, because additions are never
                       // answered.
                       if (envelope && envelope->success && envelope->details) {
                         storeNeverSaveUrl(*envelope->details);
                       }
                     });
}

void ServerNeverSaveAndFiles::storeNeverSaveUrl(const util::Json& details) {
  const std::string* status = textOf(details, n::kReplyStatus);
  // The status must match exactly; "Success" in other letter case is ignored.
  if (!status || *status != n::kReplySuccess) {
    return;
  }
  const auto object = details.find(std::string(n::kNeverUrlObject));
  if (object == details.end()) {
    return;
  }
  const std::string* url = textOf(*object, n::kKeyNeverSaveUrl);
  const std::string* id_text = textOf(*object, n::kNeverSaveUrlAutoId);
  // A missing, non-text or non-decimal identifier such as "4x2" leaves `id` empty, and the
  // addition is not stored.
  const auto id = id_text ? store::parseDecimalInteger(*id_text) : std::nullopt;
  if (!url || !id) {
    return;
  }
  // A failed insert is only logged; the server keeps the site while the store does not.
  if (!services_.db.insertRecord(store::NeverSaveUrls{.id = *id, .url = *url})) {
    services_.log.line("Error saving never save url");
  }
}

void ServerNeverSaveAndFiles::deleteNeverSaveUrl(const Requester& requester,
                                                 const Payload& user_info) {
  // The key must match exactly: data under "url" in lower case names no site.
  const auto url = readString(user_info, n::kKeyNeverSaveUrl);
  if (!url) {
    // Nothing names the site: the server is not asked to remove it.
    requester.send(n::kError, util::Json{{n::kKeyInfo, n::kErrorDeletingNeverSaveUrl}});
    return;
  }
  auto& api = services_.api;
  // The URL is copied into the callback, so the store lookup uses the text found before the
  // request.
  api.sendAPIRequest(
      "POST", api.apiBaseURL() + std::string(api::kOthers),
      operationParameters(*user_info, n::kDeleteNeverSaveUrlOperation),
      [this, alive = std::weak_ptr<bool>(alive_), requester, user_info,
       url = *url](std::optional<std::string> body) {
        if (!alive.lock()) {
          return;
        }
        // Short-circuit order: the store is touched only after the server accepted. An accepted
        // removal with no stored record to delete still answers "error". On success the page gets
        // its own data back unchanged.
        if (removalAccepted(parseEnvelope(body)) && removeStoredUrl(url)) {
          requester.send(n::kRemoveNeverSaveUrl, user_info);
        } else {
          requester.send(n::kError, util::Json{{n::kKeyInfo, n::kErrorDeletingNeverSaveUrl}});
        }
      });
}

bool ServerNeverSaveAndFiles::removeStoredUrl(const std::string& url) {
  return services_.db.deleteFirstRecord(store::Entity::NeverSaveUrls,
                                        store::Predicate::equalsIgnoringCase("url", url));
}

void ServerNeverSaveAndFiles::getSecretFile(const Requester& requester,
                                            const std::string& secret_id,
                                            const std::string& file_id) {
  auto& api = services_.api;
  // No form parameters are sent; both ids travel in the path built by secretFilesPath. The test
  // shows an id containing "&" percent-encoded into a single query value.
  api.sendAPIRequest(
      "POST", api.apiBaseURL() + api::secretFilesPath(secret_id, file_id), std::nullopt,
      [this, alive = std::weak_ptr<bool>(alive_), requester](std::optional<std::string> body) {
        if (!alive.lock()) {
          return;
        }
        const auto envelope = parseEnvelope(body);
        if (envelope && envelope->success && envelope->details) {
          // The file data goes to the page as the server sent it.
          if (const std::string* data = textOf(*envelope->details, n::kReplyFileData)) {
            requester.send(n::kSaveFile, util::Json{{n::kKeyFileData, *data}});
          }
          return;
        }
        // The page learns that nothing came.
        requester.send(n::kSaveFile, util::Json{{n::kKeyFileData, ""}});
        // Logged after the empty answer, alike for every kind of failure.
        services_.log.line(n::kLogErrorFetchingFile);
      });
}

}  // namespace extension
