#pragma once

#include <string_view>

// Wire vocabulary of the password API and the accounts server, spelled as the extension sends
// it (odd spellings included). docs/devserver.md lists what each endpoint answers.
namespace devserver::protocol {

// Paths (the request path without its query string).
constexpr std::string_view kLoginPath = "/api/json/login";
constexpr std::string_view kSecretsOperationPath = "/api/json/secrets";
constexpr std::string_view kQuickAddPath = "/api/json/quickadd";
constexpr std::string_view kAuditPath = "/api/json/audit";
constexpr std::string_view kOthersPath = "/api/json/others";
constexpr std::string_view kOrgKeyPath = "/api/rest/json/v1/user/orgkey";
constexpr std::string_view kChambersPath = "/api/rest/json/v1/chambers";
constexpr std::string_view kSecretsPath = "/api/rest/json/v1/secrets";
constexpr std::string_view kSecretPrefix = "/api/rest/json/v1/secrets/";
constexpr std::string_view kCheckoutPrefix = "/api/rest/json/v1/accesscontrol/checkout/";
constexpr std::string_view kCheckinPrefix = "/api/rest/json/v1/accesscontrol/checkin/";
constexpr std::string_view kRequestAccessPrefix = "/api/rest/json/v1/accesscontrol/requestaccess/";
constexpr std::string_view kRequestPrefix = "/api/rest/json/v1/accesscontrol/request/";
constexpr std::string_view kCancelPrefix = "/api/rest/json/v1/accesscontrol/cancel/";
constexpr std::string_view kShareUserPrefix = "/api/rest/json/v1/sharing/secret/user/";
constexpr std::string_view kShareGroupPrefix = "/api/rest/json/v1/sharing/secret/usergroup/";

constexpr std::string_view kOAuthAuthPath = "/oauth/v2/auth";
constexpr std::string_view kOAuthTokenPath = "/oauth/v2/token";
constexpr std::string_view kOAuthRevokePath = "/oauth/v2/token/revoke";
constexpr std::string_view kUserInfoPath = "/oauth/user/info";

constexpr std::string_view kAdminPrefix = "/admin/";

// "Authorization" header scheme of every API request and of the profile request.
constexpr std::string_view kTokenScheme = "Nerova-oauthtoken ";

// Request parameters.
constexpr std::string_view kOperationName = "OPERATION_NAME";
constexpr std::string_view kInputData = "INPUT_DATA";
constexpr std::string_view kAuthPass = "authPass";
constexpr std::string_view kSecretIdParam = "secretId";
constexpr std::string_view kFileIdParam = "fileId";
constexpr std::string_view kSecretAutoId = "SECRET_AUTO_ID";
constexpr std::string_view kChamberId = "chamberId";
constexpr std::string_view kUrlParam = "url";
constexpr std::string_view kNeverSaveUrlKey = "URL";

// Operation names (the OPERATION_NAME values).
constexpr std::string_view kGetLogin = "GET_LOGIN";
constexpr std::string_view kIsValidAuthPass = "IS_VALID_AUTHPASS";
constexpr std::string_view kOpenVault = "OPEN_VAULT";
constexpr std::string_view kGetPasswordPolicies = "GET_PASSWORD_POLICIES";
constexpr std::string_view kGetSecretDetails = "GET_SECRET_DETAILS";
constexpr std::string_view kGetRecording = "GET_RECORDING";
constexpr std::string_view kDeleteSecrets = "DELETE_SECRETS";
constexpr std::string_view kFavorites = "FAVORITES";
constexpr std::string_view kAudit = "M_AUDIT";
constexpr std::string_view kNeverSaveUrl = "NEVER_SAVE_URL";
constexpr std::string_view kDeleteNeverSaveUrl = "DELETE_NEVER_SAVE_URL";
constexpr std::string_view kGetSecretFiles = "GET_SECRET_FILES";

// The removal of a never-save URL that the server no longer has answers with this message.
constexpr std::string_view kAlreadyDeletedUrl = "The URL has been already deleted";

}  // namespace devserver::protocol
