#pragma once

#include <string_view>

// The page scripts' vocabulary: message names and payload keys exactly as the scripts spell
// them (docs/page-messages.md). Odd spellings are the scripts' own and are marked `sic`.
namespace extension::names {

// Incoming page messages are written in their rows of the routing table (message_router.cc),
// so that searching for a name finds its handler.

// Outgoing page messages sent by the router itself; the relayed ones keep their names.
inline constexpr std::string_view kShowSubMenu = "showSubMenu";
inline constexpr std::string_view kChangeSSFrameSize = "changeSSFrameSize";
inline constexpr std::string_view kChangeUSFrameSize = "changeUSFrameSize";
inline constexpr std::string_view kResizeContextMenu = "resizeContextMenu";
inline constexpr std::string_view kSetKeys = "setKeys";
inline constexpr std::string_view kShowSecretsListForFrame = "show_secrets_list_for_frame";
inline constexpr std::string_view kChangeFrameSizeFromBG = "changeFrameSizeFromBG";
inline constexpr std::string_view kShowContextMenu = "showContextMenu";
inline constexpr std::string_view kError = "error";

// Sent by more than one subsystem: a secret's details to view (the details, a check-out).
inline constexpr std::string_view kShowSecret = "showSecret";

// Outgoing messages of the secret lists and the reference data (to pages and to the popup).
inline constexpr std::string_view kPopulateSecrets = "populateSecrets";
inline constexpr std::string_view kPopulateFolderSecrets = "populateFolderSecrets";
inline constexpr std::string_view kLoadFolderSecrets = "loadFolderSecrets";
inline constexpr std::string_view kPopulateFoldersData = "populateFoldersData";
inline constexpr std::string_view kShowPasswordGenerator = "showPasswordGenerator";
inline constexpr std::string_view kAddFormData = "addFormData";

// Payload keys of those answers.
inline constexpr std::string_view kKeyOffSet = "offSet";  // sic: the page sends "offset"
inline constexpr std::string_view kKeySecretTypes = "secretTypes";
inline constexpr std::string_view kKeyAllowAddSecrets = "ALLOW_ADD_SECRETS";
inline constexpr std::string_view kKeyAllowSharingSecrets = "ALLOW_SHARING_SECRETS";
inline constexpr std::string_view kKeySecretNames = "secretnames";
inline constexpr std::string_view kKeyPreventInsecurePrompt = "preventInsecurePrompt";
inline constexpr std::string_view kKeyFolders = "folders";
inline constexpr std::string_view kKeyQueriedFor = "queriedFor";
inline constexpr std::string_view kKeyPolicies = "policies";
inline constexpr std::string_view kFilterAll = "all";
inline constexpr std::string_view kFilterDomainMatching = "domain_matching";

// Payload keys read or written by the router.
inline constexpr std::string_view kKeyMasterKey = "masterKey";
inline constexpr std::string_view kKeyOrgKey = "orgKey";
inline constexpr std::string_view kKeyLoginData = "loginData";
inline constexpr std::string_view kKeyId = "id";
inline constexpr std::string_view kKeyPadding = "padding";
inline constexpr std::string_view kKeyFrameUrl = "frameurl";
inline constexpr std::string_view kKeyFileId = "fileId";
inline constexpr std::string_view kKeySecretId = "secretId";
inline constexpr std::string_view kKeyData = "data";
inline constexpr std::string_view kKeyRequestId = "requestId";
inline constexpr std::string_view kKeyParameter = "parameter";
inline constexpr std::string_view kKeyName = "name";
inline constexpr std::string_view kKeyValue = "value";
inline constexpr std::string_view kKeyOffset = "offset";
inline constexpr std::string_view kKeySearch = "search";
inline constexpr std::string_view kKeyFilter = "filter";
inline constexpr std::string_view kKeyDomain = "domain";
inline constexpr std::string_view kKeySubmit = "submit";
inline constexpr std::string_view kKeyStepNo = "step_no";
inline constexpr std::string_view kKeyTotalSteps = "total_steps";
inline constexpr std::string_view kKeySecretDetails = "secretDetails";
inline constexpr std::string_view kKeySecretUrl = "secretUrl";
inline constexpr std::string_view kKeyText = "text";
inline constexpr std::string_view kKeyParentDomain = "parentDomain";
inline constexpr std::string_view kKeyUrl = "url";
inline constexpr std::string_view kKeyPointer = "pointer";
inline constexpr std::string_view kKeySecret = "secret";
inline constexpr std::string_view kKeyAccountType = "accounttype";
inline constexpr std::string_view kKeyIsShared = "isshared";
inline constexpr std::string_view kKeyLimit = "limit";
inline constexpr std::string_view kKeyCardView = "cardView";
inline constexpr std::string_view kKeyAuthpass = "authpass";  // sic: all lower case here
inline constexpr std::string_view kKeyIsLoggedIn = "isLoggedIn";
inline constexpr std::string_view kKeyInfo = "info";

// Values.
inline constexpr std::string_view kRootFolderId = "0";
inline constexpr std::string_view kErrorSavingSecret = "Error Saving Secret";
inline constexpr std::string_view kErrorAddingSecret = "Error Adding Secret";

}  // namespace extension::names
