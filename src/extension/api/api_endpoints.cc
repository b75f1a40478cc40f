#include "extension/api/api_endpoints.h"

#include "net/url.h"

namespace extension::api {
namespace {

std::string withSegment(std::string_view path, std::string_view identifier) {
  return std::string(path) + net::escapePathSegment(identifier);
}

}  // namespace

std::string openVaultPath(const std::optional<std::string>& accepted_auth_pass) {
  std::string path = "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1";
  if (accepted_auth_pass) {
    path += "&authPass=" + net::escapeQueryValue(*accepted_auth_pass);
  }
  return path;
}

std::string folderSecretsPath(std::string_view folder_id) {
  return "/api/rest/json/v1/secrets?pageNum=0&isAsc=true&rowPerPage=-1&chamberId=" +
         net::escapeQueryValue(folder_id);
}

std::string secretDetailsPath(std::string_view secret_id) {
  return std::string(kSecretDetails) + "&SECRET_AUTO_ID=" + net::escapeQueryValue(secret_id);
}

std::string recordingPath(std::string_view url) {
  return "/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=" + net::escapeQueryValue(url);
}

std::string secretPath(std::string_view secret_id) {
  return withSegment("/api/rest/json/v1/secrets/", secret_id);
}

std::string checkoutPath(std::string_view request_id) {
  return withSegment("/api/rest/json/v1/accesscontrol/checkout/", request_id);
}

std::string checkinPath(std::string_view request_id) {
  return withSegment("/api/rest/json/v1/accesscontrol/checkin/", request_id);
}

std::string requestAccessPath(std::string_view secret_id) {
  return withSegment("/api/rest/json/v1/accesscontrol/requestaccess/", secret_id);
}

std::string accessRequestPath(std::string_view request_id) {
  return withSegment("/api/rest/json/v1/accesscontrol/request/", request_id);
}

std::string cancelAccessRequestPath(std::string_view request_id) {
  return withSegment("/api/rest/json/v1/accesscontrol/cancel/", request_id);
}

std::string userSharingPath(std::string_view secret_id) {
  return withSegment("/api/rest/json/v1/sharing/secret/user/", secret_id);
}

std::string userGroupSharingPath(std::string_view secret_id) {
  return withSegment("/api/rest/json/v1/sharing/secret/usergroup/", secret_id);
}

std::string secretFilesPath(std::string_view secret_id, std::string_view file_id) {
  return "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES&secretId=" +
         net::escapeQueryValue(secret_id) + "&fileId=" + net::escapeQueryValue(file_id);
}

}  // namespace extension::api
