#pragma once

#include <string_view>

// The vocabulary of the secret operations (docs/secret-operations.md): what they answer pages and
// the popup, and the keys they read and send. "error" is in page_message_names.h.
namespace extension::names {

// Adding, editing and deleting secrets.
inline constexpr std::string_view kSecretAdded = "secretAdded";
inline constexpr std::string_view kSecretUpdated = "secretUpdated";
inline constexpr std::string_view kSecretDeleted = "secretDeleted";
inline constexpr std::string_view kErrorDeletingSecret = "Error Deleting Secret";
// The edit's payload names the secret it changes; it stays in INPUT_DATA.
inline constexpr std::string_view kKeySecretAutoId = "secret_auto_id";
// The delete's form parameter.
inline constexpr std::string_view kDeleteSecretIdParameter = "secretId";
// The returned secret's identifier (folder-view keys), and the policy key read before the
// folder view's own "policyid".
inline constexpr std::string_view kReturnedSecretId = "secretid";
inline constexpr std::string_view kReturnedPolicyId = "POLICYID";
inline constexpr std::string_view kReturnedFolderViewPolicyId = "policyid";

// Favourites and audit: what the page sends.
inline constexpr std::string_view kKeyFavorite = "favorite";
inline constexpr std::string_view kKeyAuditType = "type";
inline constexpr std::string_view kKeyReason = "reason";
// Their request bodies.
inline constexpr std::string_view kFavorites = "favorites";
inline constexpr std::string_view kFavoriteSecretId = "secretid";
inline constexpr std::string_view kOperationDetails = "operationDetails";
inline constexpr std::string_view kOperatedOnId = "operatedOnId";
inline constexpr std::string_view kOperatedOnName = "operatedOnName";
inline constexpr std::string_view kOperationType = "operationType";
inline constexpr std::string_view kScope = "scope";
inline constexpr std::string_view kRemarks = "remarks";
inline constexpr std::string_view kSecretAccessed = "SecretAccessed";
inline constexpr std::string_view kSecretViewed = "SecretViewed";
inline constexpr std::string_view kNoReason = "N/A";
// The audit's scope: one secret.
inline constexpr int kSecretScope = 2;

// The never-save list.
inline constexpr std::string_view kPopulateNeverSaveUrls = "populateNeverSaveUrls";
inline constexpr std::string_view kRemoveNeverSaveUrl = "removeNeverSaveUrl";
inline constexpr std::string_view kKeyNeverSaveUrls = "neverSaveUrls";
inline constexpr std::string_view kKeyNeverSaveUrl = "URL";
inline constexpr std::string_view kKeyOperationName = "OPERATION_NAME";
inline constexpr std::string_view kNeverSaveUrlOperation = "NEVER_SAVE_URL";
inline constexpr std::string_view kDeleteNeverSaveUrlOperation = "DELETE_NEVER_SAVE_URL";
inline constexpr std::string_view kErrorDeletingNeverSaveUrl = "Error deleting never save url";
// The server's answer for a site it no longer lists: the removal is done.
inline constexpr std::string_view kUrlAlreadyDeleted = "The URL has been already deleted";
inline constexpr std::string_view kReplyStatus = "status";
inline constexpr std::string_view kReplyMessage = "message";
inline constexpr std::string_view kReplySuccess = "success";
inline constexpr std::string_view kNeverUrlObject = "neverurlobj";
inline constexpr std::string_view kNeverSaveUrlAutoId = "NEVERSAVEURL_AUTO_ID";

// Attached files.
inline constexpr std::string_view kSaveFile = "saveFile";
inline constexpr std::string_view kKeyFileData = "fileData";
inline constexpr std::string_view kReplyFileData = "FILEDATA";
inline constexpr std::string_view kLogErrorFetchingFile = "Error fetching file";

}  // namespace extension::names
