/*
 * Answers the page script's three in-page menu requests by building a JSON payload and sending it
 * to the page under that request's own message name. The context menu reads the
 * autofill_subdomains setting to choose between the page's domain and its parent domain, then asks
 * the secret query for domain-matching secrets. The sub-menu asks the reference query for a secret
 * type's fields. A single-field fill hands the secret id to the details lookup and sends only from
 * its callback, so that answer may come later or never.
 */
#include "extension/menu/store_in_page_menu.h"

#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/setting_names.h"

namespace extension {
namespace {

namespace n = names;

constexpr std::string_view kPopulateContextMenuData = "populateContextMenuData";
constexpr std::string_view kLoadSubMenuData = "loadSubMenuData";
constexpr std::string_view kFillSpecificField = "fillSpecificField";
constexpr std::string_view kKeySecrets = "secrets";
constexpr std::string_view kKeyFields = "fields";
constexpr std::string_view kKeySecretData = "secretData";
constexpr std::string_view kKeyIsSharedField = "is_shared";
constexpr std::string_view kKeyFieldName = "fieldName";

// Copies `key` from `from` to `to` when it has a value.
void copyKey(const util::Json& from, util::Json& to, std::string_view key) {
  // A key that is present but null is skipped too, so {"fieldName": null} sends no fieldName.
  const auto found = from.find(std::string(key));
  if (found != from.end() && !found->is_null()) {
    to[std::string(key)] = *found;
  }
}

}  // namespace

void StoreInPageMenu::sendContextMenuData(const platform::Page& page, const MenuQuery& query) {
  const std::string autofill_subdomains =
      services_.db.getSetting(store::setting_names::kAutofillSubdomains).value_or("false");
  // Any other value, such as "TRUE" or an empty string, is refused rather than guessed at; a
  // missing setting counts as "false".
  if (autofill_subdomains != "true" && autofill_subdomains != "false") {
    services_.log.line("In-page menu not shown: autofill_subdomains is neither true nor false");
    return;
  }
  const std::string& domain = autofill_subdomains == "true" ? query.parent_domain : query.domain;
  util::Json payload = util::Json::object();
  if (query.pointer) {
    payload[std::string(n::kKeyPointer)] = *query.pointer;
  }
  payload[std::string(n::kKeyParentDomain)] = query.parent_domain;
  payload[std::string(n::kKeyUrl)] = query.url;
  const auto found = services_.secrets.searchSecrets(
      std::nullopt, std::string(n::kFilterDomainMatching), domain, std::nullopt);
  // With no match the "secrets" key is left out, but the payload is still sent.
  if (found) {
    payload[std::string(kKeySecrets)] = found->at(std::string(kKeySecrets));
  }
  sendToPage(payload, page, kPopulateContextMenuData);
}

void StoreInPageMenu::sendSubMenuData(const platform::Page& page, const SubMenuQuery& query) {
  // The secret goes back whatever its JSON type, object or bare string.
  util::Json payload{{n::kKeySecret, query.secret}};
  // An unknown type id leaves "fields" out.
  if (auto fields = services_.reference.secretTypeFields(query.account_type)) {
    payload[std::string(kKeyFields)] = std::move(*fields);
  }
  if (query.url) {
    payload[std::string(n::kKeyFrameUrl)] = *query.url;
  }
  sendToPage(payload, page, kLoadSubMenuData);
}

void StoreInPageMenu::fillSpecificField(const platform::Page& page, const util::Json& user_info) {
  const auto secret_id = readString(user_info, n::kKeySecretId);
  // Without a string secret id nothing is looked up and nothing is sent.
  if (!secret_id) {
    return;
  }
  util::Json copied = util::Json::object();
  for (const std::string_view key : {kKeyIsSharedField, kKeyFieldName, n::kKeyFrameUrl}) {
    copyKey(user_info, copied, key);
  }
  // The page is captured by value because the callback may run after this call has returned.
  services_.secret_details(*secret_id,
                           [page, copied = std::move(copied)](std::optional<util::Json> details) {
                             util::Json payload = util::Json::object();
                             if (details && details->is_object()) {
                               const auto data = details->find(std::string(kKeySecretData));
                               // Only string secret data is used; details without it still send
                               // the copied keys.
                               if (data != details->end() && data->is_string()) {
                                 payload[std::string(kKeySecretData)] = *data;
                               }
                             }
                             // None of the copied keys is named secretData, so the update never
                             // overwrites the data.
                             payload.update(copied);
                             sendToPage(payload, page, kFillSpecificField);
                           });
}

}  // namespace extension
