#pragma once

#include <string_view>

// The page scripts' vocabulary: message names and payload keys exactly as the scripts spell
// them (docs/page-messages.md). Odd spellings are the scripts' own and are marked `sic`.
namespace extension::names {

// Incoming page messages, in routing order.
inline constexpr std::string_view kGetLoginData = "getLoginData";
inline constexpr std::string_view kSetMasterKey = "setMasterKey";
inline constexpr std::string_view kGetVaultData = "getVaultData";
inline constexpr std::string_view kGetAddFormData = "getAddFormData";
inline constexpr std::string_view kGetFoldersData = "getFoldersData";
inline constexpr std::string_view kTabClosing = "tabClosing";
inline constexpr std::string_view kTabOpened = "tabOpened";
inline constexpr std::string_view kContentScriptLoaded = "contentScriptLoaded";
inline constexpr std::string_view kPageWithForm = "pageWithForm";
inline constexpr std::string_view kGetSecret = "getSecret";
inline constexpr std::string_view kGetSecretFile = "getSecretFile";
inline constexpr std::string_view kRequestSecretAccess = "requestSecretAccess";
inline constexpr std::string_view kCheckOutSecret = "checkOutSecret";
inline constexpr std::string_view kCheckInSecret = "checkInSecret";
inline constexpr std::string_view kEditSecret = "editSecret";
inline constexpr std::string_view kSaveEditedSecret = "saveEditedSecret";
inline constexpr std::string_view kGetShareSecretData = "getShareSecretData";
inline constexpr std::string_view kSharePasswords = "sharePasswords";
inline constexpr std::string_view kSharePasswordsUG = "sharePasswordsUG";
inline constexpr std::string_view kDeleteSecret = "deleteSecret";
inline constexpr std::string_view kAddSecret = "addSecret";
inline constexpr std::string_view kChangeFavorites = "changeFavorites";
inline constexpr std::string_view kGetAllSettings = "getAllSettings";
inline constexpr std::string_view kChangeSetting = "changeSetting";
inline constexpr std::string_view kGetSecrets = "getSecrets";
inline constexpr std::string_view kGetCurrentFolderSecrets = "getCurrentFolderSecrets";
inline constexpr std::string_view kZIconClicked = "zIconClicked";
inline constexpr std::string_view kAutologin = "autologin";
inline constexpr std::string_view kGetPassPolicies = "getPassPolicies";
inline constexpr std::string_view kChangeFrameSize = "changeFrameSize";
inline constexpr std::string_view kNewTabAutologin = "newTabAutologin";
inline constexpr std::string_view kContinuePlayback = "continuePlayback";
inline constexpr std::string_view kReloading = "reloading";
inline constexpr std::string_view kStopPlayback = "stopPlayback";
inline constexpr std::string_view kGetNeverSaveUrls = "getNeverSaveUrls";
inline constexpr std::string_view kDeleteNeverSaveUrl = "deleteNeverSaveUrl";
inline constexpr std::string_view kCopyToClipboard = "copyToClipboard";
inline constexpr std::string_view kGetContextMenuData = "getContextMenuData";
inline constexpr std::string_view kShowSubMenu = "showSubMenu";
inline constexpr std::string_view kGetSubMenuData = "getSubMenuData";
inline constexpr std::string_view kFillSpecificField = "fillSpecificField";
inline constexpr std::string_view kSaveOrUpdateSecret = "saveOrUpdateSecret";
inline constexpr std::string_view kSaveFrameLoaded = "saveFrameLoaded";
inline constexpr std::string_view kUpdateFrameLoaded = "updateFrameLoaded";
inline constexpr std::string_view kChangeSSFrameSize = "changeSSFrameSize";
inline constexpr std::string_view kChangeUSFrameSize = "changeUSFrameSize";
inline constexpr std::string_view kCloseSaveFrame = "closeSaveFrame";
inline constexpr std::string_view kCloseUpdateFrame = "closeUpdateFrame";
inline constexpr std::string_view kGetKeyForAddSecretSSFrame = "getKeyForAddSecretSSFrame";
inline constexpr std::string_view kGetKeyForAddSecretUSFrame = "getKeyForAddSecretUSFrame";
inline constexpr std::string_view kNeverSave = "neverSave";
inline constexpr std::string_view kSaveFrameData = "saveFrameData";
inline constexpr std::string_view kOperateInTab = "operateInTab";
inline constexpr std::string_view kGetFolderSecrets = "getFolderSecrets";
inline constexpr std::string_view kSearchFolder = "searchFolder";
inline constexpr std::string_view kChangePasswordsLimit = "changePasswordsLimit";
inline constexpr std::string_view kSync = "sync";
inline constexpr std::string_view kDevModeLoaded = "devModeLoaded";
inline constexpr std::string_view kSetPasswordView = "setPasswordView";
inline constexpr std::string_view kResizeContextMenu = "resizeContextMenu";
inline constexpr std::string_view kSignOut = "signOut";
inline constexpr std::string_view kGetRequestDetails = "getRequestDetails";
inline constexpr std::string_view kCancelAccessRequest = "cancelAccessRequest";
inline constexpr std::string_view kAudit = "audit";
inline constexpr std::string_view kCheckDerivedKey = "checkDerivedKey";

// Outgoing page messages sent by the router itself.
inline constexpr std::string_view kSetKeys = "setKeys";
inline constexpr std::string_view kShowSecretsListForFrame = "show_secrets_list_for_frame";
inline constexpr std::string_view kChangeFrameSizeFromBG = "changeFrameSizeFromBG";
inline constexpr std::string_view kShowContextMenu = "showContextMenu";
inline constexpr std::string_view kError = "error";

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
inline constexpr std::string_view kSettingInactiveTimeout = "INACTIVE_TIMEOUT";
inline constexpr std::string_view kErrorSavingSecret = "Error Saving Secret";
inline constexpr std::string_view kErrorAddingSecret = "Error Adding Secret";

}  // namespace extension::names
