/*
 * Sends add, edit and delete requests for secrets and, on a successful reply, mirrors the result
 * into the local store, its folder view and the search index before answering the requester. Every
 * request goes through `call`, which drops replies arriving after this object is destroyed and
 * hands on the parsed envelope. Adds and edits both end in upsertSecret, which lays the returned
 * secret over any stored record through the injected mapping. It then refreshes the folder view's
 * copy. Deletes remove the record from both entities. After a successful add or edit, the tab's
 * pending prompt is discarded before success is sent, and a page's edit is also posted to the
 * popup.
 */
#include "extension/operations/server_secret_editing.h"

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

constexpr std::string_view kSecretIdAttribute = "secretId";

// Every attribute of `secret`, by name, for an update that replaces the whole record.
store::AttributeValues allAttributes(const store::SecretAttributes& secret) {
  // Values are paired with names by position, which relies on rowFromRecord giving one value per
  // schema attribute, in schema order.
  const auto& attributes = store::schemaOf(store::Entity::Secrets).attributes();
  store::Row row = store::rowFromRecord(store::Secrets{secret});
  store::AttributeValues values;
  values.reserve(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    values.emplace_back(attributes[i].name, std::move(row[i]));
  }
  return values;
}

// The text under `key` of the object `json`, if it is text.
std::optional<std::string> textOf(const util::Json& json, std::string_view key) {
  if (!json.is_object()) {
    return std::nullopt;
  }
  const auto found = json.find(std::string(key));
  if (found == json.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

void ServerSecretEditing::call(std::string_view method, std::string path,
                               const util::Json& parameters, Answer answer) {
  auto& api = services_.api;
  api.sendAPIRequest(method, api.apiBaseURL() + path, parameters,
                     [alive = std::weak_ptr<bool>(alive_),
                      answer = std::move(answer)](std::optional<std::string> body) {
                       if (alive.lock()) {
                         // The answer gets the envelope, or nothing when parseEnvelope cannot read
                         // one.
                         answer(parseEnvelope(body));
                       }
                     });
}

void ServerSecretEditing::addSecret(const Requester& requester, const util::Json& user_info) {
  // The page's data is sent as a single JSON text; the test shows its compact dump under
  // INPUT_DATA.
  const util::Json parameters{{api::kInputData, jsonString(user_info, services_.log)}};
  call("POST", std::string(api::kSecrets), parameters,
       [this, requester](const std::optional<ReplyEnvelope>& envelope) {
         if (!envelope || !envelope->success || !envelope->details) {
           // The error carries the server's "result" when an envelope came; otherwise it has no
           // payload, which the test sees as bare "error".
           requester.send(n::kError, envelope ? Payload(envelope->result) : std::nullopt);
           return;
         }
         // The store is updated before the page hears success, so lists it asks for next already
         // show the secret. A failed store write is only logged by upsertSecret; the page still
         // gets "secretAdded".
         upsertSecret(*envelope->details);
         discardPromptOf(requester);
         requester.send(n::kSecretAdded);
       });
}

void ServerSecretEditing::saveEditedSecret(const Requester& requester,
                                           const util::Json& user_info) {
  // A missing or non-text "secret_auto_id" becomes "". The PUT still goes to the path with no id,
  // and the server's refusal is answered like any other.
  const std::string secret_id = textOf(user_info, n::kKeySecretAutoId).value_or("");
  const util::Json parameters{{api::kInputData, jsonString(user_info, services_.log)}};
  call("PUT", api::secretPath(secret_id), parameters,
       [this, requester](const std::optional<ReplyEnvelope>& envelope) {
         if (!envelope || !envelope->success || !envelope->details) {
           requester.send(n::kError, envelope ? Payload(envelope->result) : std::nullopt);
           return;
         }
         upsertSecret(*envelope->details);
         discardPromptOf(requester);
         requester.send(n::kSecretUpdated, envelope->details);
         // A popup requester already got the answer above, so only page edits go on to the popup.
         if (requester.isPopup()) {
           return;
         }
         // Posting runs the popup message after the current work item, after the page's answer.
         // The alive check covers this object being destroyed before the task runs.
         services_.main_loop.post([alive = std::weak_ptr<bool>(alive_), this] {
           if (alive.lock()) {
             services_.popup.sendPopupMessage(n::kSecretUpdated, std::nullopt);
           }
         });
       });
}

void ServerSecretEditing::deleteSecret(const Requester& requester, const std::string& secret_id) {
  const util::Json parameters{{n::kDeleteSecretIdParameter, secret_id}};
  call("POST", std::string(api::kDeleteSecrets), parameters,
       [this, requester, secret_id](const std::optional<ReplyEnvelope>& envelope) {
         // A delete needs only a successful envelope, not details.
         if (!envelope || !envelope->success) {
           requester.send(n::kError, util::Json{{n::kKeyInfo, n::kErrorDeletingSecret}});
           return;
         }
         // A non-decimal id skips the store, yet the requester is still told "secretDeleted" with
         // the id as given.
         if (const auto id = store::parseDecimalInteger(secret_id)) {
           const auto predicate = store::Predicate::equals(std::string(kSecretIdAttribute), *id);
           services_.db.deleteFirstRecord(store::Entity::Secrets, predicate);
           secretChanged(*id);
           // The folder being viewed lists it no more either.
           services_.db.deleteFirstRecord(store::Entity::FolderSecrets, predicate);
         }
         requester.send(n::kSecretDeleted, util::Json{{n::kKeyId, secret_id}});
       });
}

bool ServerSecretEditing::upsertSecret(const util::Json& returned) {
  const auto id_text = textOf(returned, n::kReturnedSecretId);
  // The id must be text and decimal; a JSON number such as 3101, or "31x", stops here.
  const auto id = id_text ? store::parseDecimalInteger(*id_text) : std::nullopt;
  if (!id) {
    services_.log.line("Error storing the returned secret : it has no secret identifier");
    return false;
  }
  // The returned secret is read with the folder view's keys, except that its policy is
  // "POLICYID" when it carries one.
  util::Json mapped = returned;
  if (const auto policy = returned.find(std::string(n::kReturnedPolicyId));
      policy != returned.end()) {
    // This overwrites the folder-view policy key, so "POLICYID" wins when both are present: 7 over
    // 9 in the test.
    mapped[std::string(n::kReturnedFolderViewPolicyId)] = *policy;
  }
  const auto predicate = store::Predicate::equals(std::string(kSecretIdAttribute), *id);
  auto stored =
      services_.db.fetchRecords<store::Secrets>({.predicate = predicate, .limit = 1, .offset = 0});
  // A failed read is logged and then treated as no stored secret, so the returned one is inserted.
  if (!stored) {
    services_.log.line("Error reading the stored secret " + std::to_string(*id));
  }
  const bool exists = stored && !stored->empty();
  // Passing the stored record lets fields the reply lacks keep their stored values; a new secret
  // starts from default attributes.
  auto secret = services_.returned_secret(
      mapped, exists ? store::SecretAttributes(stored->front()) : store::SecretAttributes{});
  if (!secret) {
    services_.log.line("Error storing the returned secret : it has no secret identifier");
    return false;
  }
  const bool written = exists ? services_.db.updateFirstRecord(store::Entity::Secrets, predicate,
                                                               allAttributes(*secret))
                              : services_.db.insertRecord(store::Secrets{*secret});
  // The index is told even when the write failed.
  secretChanged(*id);
  if (!written) {
    services_.log.line("Error storing the returned secret " + std::to_string(*id));
    return false;
  }
  // The folder being viewed shows the change too, when it holds the secret.
  auto in_folder = services_.db.fetchRecords<store::FolderSecrets>(
      {.predicate = predicate, .limit = 1, .offset = 0});
  if (in_folder && !in_folder->empty()) {
    // The folder copy is mapped over its own stored attributes. A mapping or update failure here
    // does not change the result.
    if (auto folder_secret = services_.returned_secret(mapped, in_folder->front())) {
      services_.db.updateFirstRecord(store::Entity::FolderSecrets, predicate,
                                     allAttributes(*folder_secret));
    }
  }
  return true;
}

void ServerSecretEditing::discardPromptOf(const Requester& requester) {
  const platform::Page* page = requester.page();
  // A requester without a page, or no discard hook, skips this step.
  if (page == nullptr || !services_.discard_pending_prompt) {
    return;
  }
  // The hook runs when the tab lookup calls back, which need not be before the success message is
  // sent.
  page->getContainingTab(
      [this](const platform::Tab& tab) { services_.discard_pending_prompt(tab); });
}

void ServerSecretEditing::secretChanged(std::int64_t secret_id) {
  // The index takes a sequence of ids; a one-element array passes the single id.
  const std::int64_t ids[] = {secret_id};
  services_.index.secretsChanged(ids);
}

}  // namespace extension
