#pragma once

#include <array>
#include <string_view>

// Names of the settings kept in the Settings entity, as every part of the extension spells them.
// Values are text: "true"/"false" for flags, decimal text for numbers.
namespace store::setting_names {

// Organisation settings, written by the vault load.
inline constexpr std::string_view kAllowMultipleUrl = "ALLOW_MULTIPLE_URL";
inline constexpr std::string_view kInactiveTimeout = "INACTIVE_TIMEOUT";
inline constexpr std::string_view kAllowAddSecrets = "ALLOW_ADD_SECRETS";
inline constexpr std::string_view kPersonalSecrets = "PERSONAL_SECRETS";
inline constexpr std::string_view kPassphrasePaste = "PASSPHRASE_PASTE";
inline constexpr std::string_view kAllowSharingSecrets = "ALLOW_SHARING_SECRETS";
inline constexpr std::string_view kShowUserDefinedSecretType = "SHOW_USER_DEFINED_SECRETTYPE";
inline constexpr std::string_view kPolicyUsage = "policy_usage";

// User preferences, with defaults written at the first vault load.
inline constexpr std::string_view kClearClipboard = "clear_clipboard";
inline constexpr std::string_view kSavePrompt = "save_prompt";
inline constexpr std::string_view kInsecurePagePrompt = "insecure_page_prompt";
inline constexpr std::string_view kAutofillSubdomains = "autofill_subdomains";
inline constexpr std::string_view kSecretsPerPage = "secrets_per_page";
inline constexpr std::string_view kCardView = "cardView";

// Markers that the vault load stored its data.
inline constexpr std::string_view kDataLoaded = "data_loaded";
inline constexpr std::string_view kFoldersLoaded = "folders_loaded";
inline constexpr std::string_view kPoliciesLoaded = "policies_loaded";

// The settings pages and the popup may read ("populateSettings"), in this order.
inline constexpr std::array<std::string_view, 6> kPageVisible = {
    kAllowMultipleUrl, kInactiveTimeout,    kClearClipboard,
    kSavePrompt,       kInsecurePagePrompt, kAutofillSubdomains,
};

}  // namespace store::setting_names
