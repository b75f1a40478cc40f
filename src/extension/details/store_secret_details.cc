/*
 * Builds one secret's details dictionary for pages and the popup. findSecret turns the identifier
 * into a number and fetches the single stored record. fetchSecretDetails fills the dictionary from
 * that record and calls `done` at once, or, for an access-controlled secret, builds the details in
 * the callback of a server request instead. showSecret and showEditSecret go through sendDetails,
 * which answers a page directly and posts a popup answer to the main loop. checkoutSecretDetails
 * merges a check-out reply into the stored record. Deferred callbacks check the `alive_` weak
 * pointer before touching the object.
 */
#include "extension/details/store_secret_details.h"

#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"
#include "extension/details/details_names.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/setting_names.h"

namespace extension {
namespace {

namespace n = names;

void setIfPresent(util::Json& details, std::string_view key,
                  const std::optional<std::string>& value) {
  // An absent value leaves the key out, so the dictionary never holds a null for it.
  if (value) {
    details[std::string(key)] = *value;
  }
}

// Sets `key` to `value`, or removes it when there is no value: a key is never sent as null.
void setOrErase(util::Json& details, std::string_view key, std::optional<util::Json> value) {
  // A JSON null counts as no value, just like an absent optional.
  if (value && !value->is_null()) {
    details[std::string(key)] = std::move(*value);
  } else {
    details.erase(std::string(key));
  }
}

// The value the check-out reply carries under `key`, if any.
std::optional<util::Json> carried(const util::Json& checkout, std::string_view key) {
  if (!checkout.is_object()) {
    return std::nullopt;
  }
  const auto found = checkout.find(std::string(key));
  // A null counts as not carried, so callers keep the stored value or leave the key out.
  if (found == checkout.end() || found->is_null()) {
    return std::nullopt;
  }
  return *found;
}

// The secret object that GET_SECRET_DETAILS sends as JSON text; nothing when the text is
// missing, not JSON, or JSON of another kind than an object.
std::optional<util::Json> serverSecret(const util::Json& details) {
  const auto text = details.find(std::string(n::kServerSecrets));
  if (text == details.end() || !text->is_string()) {
    return std::nullopt;
  }
  auto secret = util::parseJson(text->get<std::string>());
  // Text such as "[1]" parses but is still rejected, because only an object can be a secret.
  if (!secret || !secret->is_object()) {
    return std::nullopt;
  }
  return secret;
}

}  // namespace

void StoreSecretDetails::fetchSecretDetails(const std::string& secret_id, DetailsCompletion done) {
  const auto secret = findSecret(secret_id);
  // findSecret has already logged why, and `done` never runs in this case.
  if (!secret) {
    return;
  }
  util::Json details = util::Json::object();
  if (auto policies = services_.reference.listPolicies()) {
    details[std::string(n::kKeyPolicies)] = std::move(*policies);
  }
  setIfPresent(details, n::kKeyPolicyUsage,
               services_.db.getSetting(store::setting_names::kPolicyUsage));
  setIfPresent(details, n::kKeyAllowMultipleUrl,
               services_.db.getSetting(store::setting_names::kAllowMultipleUrl));
  if (secret->accesss_ctrl_configured) {
    // The stored record holds no usable data: the server sends the secret instead, and what
    // was gathered so far is not part of its details.
    fetchFromServer(secret_id, *secret, std::move(done));
    return;
  }
  // Always false here, because the true case returned above.
  details[std::string(n::kKeyAccessControlled)] = secret->accesss_ctrl_configured;
  if (auto fields = fieldsOf(*secret)) {
    details[std::string(n::kKeyFields)] = std::move(*fields);
  }
  details[std::string(n::kKeyDetailsSecretId)] = secret_id;
  // Sent as text here, but as a number in the server path.
  details[std::string(n::kKeySecretTypeId)] = std::to_string(secret->secret_type_id);
  setIfPresent(details, n::kKeySecretName, secret->secret_name);
  details[std::string(n::kKeyIsShared)] = secret->is_shared;
  setIfPresent(details, n::kKeyClassification, secret->classification);
  setIfPresent(details, n::kKeySecretData, secret->secretData);
  setIfPresent(details, n::kKeySecretMultipleUrl, secret->secret_urls);
  setIfPresent(details, n::kKeySecretUrl, secret->secret_url);
  details[std::string(n::kKeyCreationTime)] = secret->creation_time;
  details[std::string(n::kKeyIsFavourites)] = secret->is_favorite;
  details[std::string(n::kKeySharingLevel)] = secret->sharing_level;
  details[std::string(n::kKeyRequestStatus)] = secret->request_status;
  setIfPresent(details, n::kKeyLogo, secret->secret_logo);
  setIfPresent(details, n::kKeyCustomColumn, secret->custom_column);
  setIfPresent(details, n::kKeyNotes, secret->secureNote);
  setIfPresent(details, n::kKeyTags, secret->tags);
  setIfPresent(details, n::kKeyFiles, secret->files);
  // Always present, as an empty string when the record has no description.
  details[std::string(n::kKeyDescription)] = secret->secret_description.value_or("");
  // Called synchronously, before this method returns.
  done(std::move(details));
}

void StoreSecretDetails::fetchFromServer(const std::string& secret_id, const store::Secrets& secret,
                                         DetailsCompletion done) {
  auto& api = services_.api;
  // The request is sent with no body; the secret identifier travels in the path.
  api.sendAPIRequest(
      "POST", api.apiBaseURL() + api::secretDetailsPath(secret_id), std::nullopt,
      [this, alive = std::weak_ptr<bool>(alive_), secret,
       done = std::move(done)](std::optional<std::string> body) {
        // The object may be gone by the time the reply arrives; then nothing runs.
        if (!alive.lock()) {
          return;
        }
        const auto envelope = parseEnvelope(body);
        // A failed or unsuccessful reply is only logged, and `done` never runs.
        if (!envelope || !envelope->success || !envelope->details) {
          services_.log.line(n::kLogErrorGettingSecretDetailsApi);
          return;
        }
        auto details = serverSecret(*envelope->details);
        if (!details) {
          services_.log.line("Error reading secret details : SECRETS is not a JSON object");
          // Unlike a failed reply, a success without a readable secret still calls `done`, with
          // nothing.
          done(std::nullopt);
          return;
        }
        // Fields come from the stored secret type; when that lookup fails, the key is removed
        // instead of being set to null.
        setOrErase(*details, n::kKeyFields, fieldsOf(secret));
        (*details)[std::string(n::kKeySecretTypeId)] = secret.secret_type_id;
        done(std::move(details));
      });
}

void StoreSecretDetails::showSecret(const Requester& requester, const std::string& secret_id) {
  sendDetails(requester, n::kShowSecret, secret_id);
}

void StoreSecretDetails::showEditSecret(const Requester& requester, const std::string& secret_id) {
  sendDetails(requester, n::kShowEditSecret, secret_id);
}

void StoreSecretDetails::sendDetails(const Requester& requester, std::string_view name,
                                     const std::string& secret_id) {
  fetchSecretDetails(secret_id, [this, alive = std::weak_ptr<bool>(alive_), requester,
                                 name](std::optional<util::Json> details) {
    // A page is answered directly; absent details are sent as a message without a payload.
    if (!requester.isPopup()) {
      requester.send(name, details);
      return;
    }
    // The popup answer is deferred to the main loop, so `alive` is checked again when it runs.
    services_.main_loop.post([alive, requester, name, details = std::move(details)] {
      if (alive.lock()) {
        requester.send(name, details);
      }
    });
  });
}

std::optional<std::string> StoreSecretDetails::getSecretData(const std::string& secret_id) {
  auto secret = findSecret(secret_id);
  if (!secret) {
    return std::nullopt;
  }
  // Moves out of the local copy, since the record is not used again.
  return std::move(secret->secretData);
}

std::optional<util::Json> StoreSecretDetails::checkoutSecretDetails(const std::string& secret_id,
                                                                    const util::Json& checkout) {
  const auto secret = findSecret(secret_id);
  if (!secret) {
    return std::nullopt;
  }
  util::Json details = util::Json::object();
  // Uses the underscored key that the check-out details expect.
  details[std::string(n::kKeyCheckoutAccessControlled)] = secret->accesss_ctrl_configured;
  details[std::string(n::kKeyDetailsSecretId)] = secret_id;
  setIfPresent(details, n::kKeySecretName, secret->secret_name);
  details[std::string(n::kKeyIsShared)] = secret->is_shared;
  setIfPresent(details, n::kKeyClassification, secret->classification);
  setIfPresent(details, n::kKeySecretMultipleUrl, secret->secret_urls);
  // The check-out hands out the data that the stored record of such a secret lacks.
  auto secret_data = carried(checkout, n::kKeySecretData);
  // The stored data is used only when the check-out carries none.
  if (!secret_data && secret->secretData) {
    secret_data = *secret->secretData;
  }
  if (secret_data) {
    details[std::string(n::kKeySecretData)] = std::move(*secret_data);
  }
  setIfPresent(details, n::kKeyFiles, secret->files);
  details[std::string(n::kKeyDescription)] = secret->secret_description.value_or("");
  if (auto fields = fieldsOf(*secret)) {
    details[std::string(n::kKeyFields)] = std::move(*fields);
  }
  // These three keys come only from the check-out, never from the record, and are left out when
  // not carried.
  for (const std::string_view key : {n::kKeyCustomColumn, n::kKeyNotes, n::kKeyRequestStatus}) {
    if (auto value = carried(checkout, key)) {
      details[std::string(key)] = std::move(*value);
    }
  }
  return details;
}

std::optional<store::Secrets> StoreSecretDetails::findSecret(const std::string& secret_id) {
  // "5" gives 5; text that is not a decimal integer is logged and gives nothing.
  const auto number = store::parseDecimalInteger(secret_id);
  if (!number) {
    services_.log.line("Error getting secret details : the secret identifier is not a number");
    return std::nullopt;
  }
  auto records = services_.db.fetchRecords<store::Secrets>(
      {.predicate = store::Predicate::equals("secretId", *number), .limit = 1, .offset = 0});
  if (!records || records->empty()) {
    services_.log.line("Error getting secret details : no stored secret " +
                       std::to_string(*number));
    return std::nullopt;
  }
  return std::move(records->front());
}

std::optional<util::Json> StoreSecretDetails::fieldsOf(const store::Secrets& secret) {
  // The type is looked up by its identifier as text; on failure the error is logged and nothing is
  // returned, so callers skip or erase "fields".
  auto fields = services_.reference.secretTypeFields(std::to_string(secret.secret_type_id));
  if (!fields) {
    services_.log.line(n::kLogErrorGettingSecretFields);
  }
  return fields;
}

}  // namespace extension
