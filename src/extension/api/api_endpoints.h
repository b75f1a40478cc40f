#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace extension::api {

// The password server's endpoints, appended to ApiClient::apiBaseURL(). Identifiers, URLs and
// passphrase values that go into a path or a query are escaped (RFC 3986) by the builders
// below, so that text from a page cannot reach another endpoint: "1/../../user/orgkey" stays
// one path segment, "5?x=y#" one value. Identifiers of letters and digits come out unchanged.

inline constexpr std::string_view kGetLogin = "/api/json/login?OPERATION_NAME=GET_LOGIN";
inline constexpr std::string_view kOrgKey = "/api/rest/json/v1/user/orgkey";
inline constexpr std::string_view kIsValidAuthPass =
    "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS";
inline constexpr std::string_view kChambers = "/api/rest/json/v1/chambers?pageNum=0&rowPerPage=-1";
inline constexpr std::string_view kPasswordPolicies =
    "/api/json/secrets?OPERATION_NAME=GET_PASSWORD_POLICIES";
inline constexpr std::string_view kSecretDetails =
    "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS";
inline constexpr std::string_view kSecrets = "/api/rest/json/v1/secrets";
inline constexpr std::string_view kDeleteSecrets =
    "/api/json/secrets?OPERATION_NAME=DELETE_SECRETS";
inline constexpr std::string_view kFavourites = "/api/json/secrets?OPERATION_NAME=FAVORITES";
inline constexpr std::string_view kAudit = "/api/json/audit?OPERATION_NAME=M_AUDIT";
inline constexpr std::string_view kOthers = "/api/json/others";

// The form parameter that carries a request's data as compact JSON text (jsonString).
inline constexpr std::string_view kInputData = "INPUT_DATA";

// OPEN_VAULT, with "&authPass=" and the accepted passphrase value when one is held.
std::string openVaultPath(const std::optional<std::string>& accepted_auth_pass);
// The secrets of one folder.
std::string folderSecretsPath(std::string_view folder_id);
// GET_SECRET_DETAILS of one secret.
std::string secretDetailsPath(std::string_view secret_id);
// GET_RECORDING for the page at `url`.
std::string recordingPath(std::string_view url);
// One secret, for an edit (PUT).
std::string secretPath(std::string_view secret_id);
// Check-out and check-in name the access request, not the secret.
std::string checkoutPath(std::string_view request_id);
std::string checkinPath(std::string_view request_id);
std::string requestAccessPath(std::string_view secret_id);
std::string accessRequestPath(std::string_view request_id);
std::string cancelAccessRequestPath(std::string_view request_id);
std::string userSharingPath(std::string_view secret_id);
std::string userGroupSharingPath(std::string_view secret_id);
std::string secretFilesPath(std::string_view secret_id, std::string_view file_id);

}  // namespace extension::api
