#pragma once

#include <string_view>

// The vocabulary of the vault unlock and the vault load: the messages they send to pages and the
// popup, and the keys of their payloads and of the server's replies (docs/vault.md). Keys shared
// with the router are in page_message_names.h.
namespace extension::names {

// Sent to the requester.
inline constexpr std::string_view kResumePopup = "resumePopup";
inline constexpr std::string_view kOfflineMode = "offlineMode";
inline constexpr std::string_view kErrorOfflineMode = "errorOfflineMode";
inline constexpr std::string_view kGetMasterKey = "getMasterKey";
inline constexpr std::string_view kAuthPassValid = "authPassValid";
inline constexpr std::string_view kAuthPassInvalid = "authPassInvalid";
inline constexpr std::string_view kGetPassphrase = "getPassphrase";
inline constexpr std::string_view kOpenTabView = "openTabView";
// Sent to the popup.
inline constexpr std::string_view kShowPopupData = "showPopupData";

// Payload keys.
inline constexpr std::string_view kKeyMKey = "mKey";
inline constexpr std::string_view kKeyAccount = "account";
inline constexpr std::string_view kKeySharingKey = "sharingKey";
inline constexpr std::string_view kKeyPrivateKey = "privateKey";
inline constexpr std::string_view kKeyProfile = "profile";
inline constexpr std::string_view kKeyPendingTask = "pendingTask";

// Keys of the server's replies.
inline constexpr std::string_view kServerLocation = "location";
inline constexpr std::string_view kServerSharedKey = "sharedKey";
inline constexpr std::string_view kServerPrivateKey = "privateKey";
inline constexpr std::string_view kServerAuthPass = "authPass";
inline constexpr std::string_view kServerIsValidAuthPass = "IS_VALID_AUTHPASS";

// Log lines.
inline constexpr std::string_view kLogOpenVaultError = "open vault error";
inline constexpr std::string_view kLogNoSecretTypes = "No secretTypes!";
inline constexpr std::string_view kLogNoNeverSaveUrls = "No never save urls!";
inline constexpr std::string_view kLogAllApisCalled = "All APIs called!";
inline constexpr std::string_view kLogErrorSavingFolders = "Error saving folder data";
inline constexpr std::string_view kLogErrorSavingPolicies = "Error saving policy data";

}  // namespace extension::names
