/*
 * Turns one SecretAttributes into two JSON objects with different key sets. secretListEntry uses
 * all-lowercase keys, and domainEntry mostly uses the store's column names. In both, optional text
 * fields go through putText and appear only when set, ids are written as decimal strings, and
 * flags and levels as plain JSON values. Keys shared by both shapes (description, classification,
 * secretData) come from one constant each, so changing one changes both outputs.
 */
#include "store/secret_entries.h"

#include <string>
#include <string_view>

namespace store {

namespace {

// Secret list entry.
constexpr std::string_view kSecretName = "secretname";
constexpr std::string_view kSecretIdKey = "secretid";
constexpr std::string_view kIsFavourites = "isfavourites";
constexpr std::string_view kSharingLevel = "sharinglevel";
constexpr std::string_view kIsShared = "isshared";
constexpr std::string_view kIsSharedToUsers = "issharedtousers";
constexpr std::string_view kDisplayAccCtrlIcon = "displayaccctrlicon";
constexpr std::string_view kAccessCtrlConfigured = "accesssctrlconfigured";  // sic
constexpr std::string_view kRequestStatus = "requeststatus";
constexpr std::string_view kClassification = "classification";
constexpr std::string_view kSecretUrl = "secreturl";
constexpr std::string_view kAccountType = "accounttype";
constexpr std::string_view kSecretData = "secretData";
constexpr std::string_view kSharingDirection = "sharingdirection";
constexpr std::string_view kAutosubmit = "autosubmit";
constexpr std::string_view kLogo = "logo";
constexpr std::string_view kDescription = "description";

// Domain entry.
constexpr std::string_view kDomainSecretName = "secret_name";
constexpr std::string_view kDomainSecretId = "secretId";
constexpr std::string_view kDomainIsShared = "is_shared";
constexpr std::string_view kSecureNote = "secureNote";
constexpr std::string_view kSecretUrls = "secret_urls";
constexpr std::string_view kTags = "tags";
constexpr std::string_view kSecretTypeId = "secret_type_id";

// An unset optional leaves the key out entirely rather than writing null, while a set empty string
// is still written. A secret with no secret_logo gets no logo key.
void putText(util::Json& entry, std::string_view key, const std::optional<std::string>& value) {
  if (value) {
    entry[std::string(key)] = *value;
  }
}

}  // namespace

util::Json secretListEntry(const SecretAttributes& secret) {
  util::Json entry = util::Json::object();
  putText(entry, kSecretName, secret.secret_name);
  // Written as text: secretId 11 gives "11".
  entry[std::string(kSecretIdKey)] = std::to_string(secret.secretId);
  entry[std::string(kIsFavourites)] = secret.is_favorite;
  entry[std::string(kSharingLevel)] = secret.sharing_level;
  entry[std::string(kIsShared)] = secret.is_shared;
  entry[std::string(kIsSharedToUsers)] = secret.is_shared_to_users;
  entry[std::string(kDisplayAccCtrlIcon)] = secret.display_acc_ctrl_icon;
  entry[std::string(kAccessCtrlConfigured)] = secret.accesss_ctrl_configured;
  entry[std::string(kRequestStatus)] = secret.request_status;
  putText(entry, kClassification, secret.classification);
  putText(entry, kSecretUrl, secret.secret_url);
  // accounttype carries secret_type_id, also as text: type 12 gives "12".
  entry[std::string(kAccountType)] = std::to_string(secret.secret_type_id);
  putText(entry, kSecretData, secret.secretData);
  putText(entry, kSharingDirection, secret.sharing_direction);
  entry[std::string(kAutosubmit)] = secret.autosubmit;
  putText(entry, kLogo, secret.secret_logo);
  putText(entry, kDescription, secret.secret_description);
  return entry;
}

// Carries fewer flags than the list entry but adds secureNote, secret_urls and tags. Its id keys
// keep the column spelling (secretId, secret_type_id), still as strings.
util::Json domainEntry(const SecretAttributes& secret) {
  util::Json entry = util::Json::object();
  putText(entry, kDomainSecretName, secret.secret_name);
  entry[std::string(kDomainSecretId)] = std::to_string(secret.secretId);
  putText(entry, kDescription, secret.secret_description);
  putText(entry, kClassification, secret.classification);
  entry[std::string(kDomainIsShared)] = secret.is_shared;
  putText(entry, kSecureNote, secret.secureNote);
  putText(entry, kSecretUrls, secret.secret_urls);
  putText(entry, kTags, secret.tags);
  putText(entry, kSecretData, secret.secretData);
  entry[std::string(kSecretTypeId)] = std::to_string(secret.secret_type_id);
  return entry;
}

}  // namespace store
