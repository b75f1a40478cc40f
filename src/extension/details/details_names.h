#pragma once

#include <string_view>

// The vocabulary of a secret's details: the messages that carry them, the keys of the details
// dictionary in the order they are added, the server's keys and the log lines
// (docs/secret-details.md).
namespace extension::names {

inline constexpr std::string_view kShowEditSecret = "showEditSecret";

// Keys of the details dictionary.
inline constexpr std::string_view kKeyPolicyUsage = "policy_usage";
inline constexpr std::string_view kKeyAllowMultipleUrl = "ALLOW_MULTIPLE_URL";
inline constexpr std::string_view kKeyAccessControlled = "accesssctrlconfigured";  // sic
// The check-out details spell it with underscores.
inline constexpr std::string_view kKeyCheckoutAccessControlled = "accesss_ctrl_configured";  // sic
inline constexpr std::string_view kKeyFields = "fields";
// All lower case here; requests from pages say "secretId".
inline constexpr std::string_view kKeyDetailsSecretId = "secretid";
inline constexpr std::string_view kKeySecretTypeId = "secrettypeid";
inline constexpr std::string_view kKeySecretName = "secretname";
inline constexpr std::string_view kKeyClassification = "classification";
inline constexpr std::string_view kKeySecretData = "secretData";
inline constexpr std::string_view kKeySecretMultipleUrl = "secretmultipleurl";
inline constexpr std::string_view kKeyCreationTime = "creationtime";
inline constexpr std::string_view kKeyIsFavourites = "isfavourites";
inline constexpr std::string_view kKeySharingLevel = "sharinglevel";
inline constexpr std::string_view kKeyRequestStatus = "requeststatus";
inline constexpr std::string_view kKeyLogo = "logo";
inline constexpr std::string_view kKeyCustomColumn = "customcolumn";
inline constexpr std::string_view kKeyNotes = "notes";
inline constexpr std::string_view kKeyTags = "tags";
inline constexpr std::string_view kKeyFiles = "files";
inline constexpr std::string_view kKeyDescription = "description";

// GET_SECRET_DETAILS sends the secret as JSON text under this key of its details.
inline constexpr std::string_view kServerSecrets = "SECRETS";

// Log lines.
inline constexpr std::string_view kLogErrorGettingSecretFields = "Error getting Secret fields";
inline constexpr std::string_view kLogErrorGettingSecretDetailsApi =
    "Error getting secret details api";

}  // namespace extension::names
