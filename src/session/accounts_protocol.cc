#include "session/accounts_protocol.h"

#include <algorithm>

#include "util/secure_wipe.h"

namespace session {

std::optional<std::string> stringField(const util::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

TokenReply::~TokenReply() {
  util::wipe(access_token);
  util::wipe(refresh_token);
}

std::optional<TokenReply> parseTokenReply(const std::string& body) {
  auto json = util::parseJson(body);
  if (!json || !json->is_object()) {
    return std::nullopt;
  }
  TokenReply reply;
  reply.refresh_token = stringField(*json, "refresh_token");
  reply.location = stringField(*json, "location");
  auto access_token = stringField(*json, "access_token");
  util::wipeStrings(*json);
  if (!access_token || access_token->empty()) {
    return std::nullopt;
  }
  reply.access_token = std::move(*access_token);
  util::wipe(access_token);
  if (const auto expires = json->find("expires_in");
      expires != json->end() && expires->is_number_integer() && expires->get<std::int64_t>() > 0) {
    reply.expires_in = expires->get<std::int64_t>();
  }
  return reply;
}

std::optional<std::string> oauthError(const std::string& body) {
  const auto json = util::parseJson(body);
  if (!json || !json->is_object()) {
    return std::nullopt;
  }
  return stringField(*json, "error");
}

std::string describeErrorCode(const std::string& code) {
  const bool plain =
      !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      });
  return plain ? code : "unrecognised error";
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') {
    url.pop_back();
  }
  return url;
}

net::HttpRequest formPost(std::string_view accounts_url, std::string_view path,
                          const std::vector<net::FormField>& fields) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = withoutTrailingSlash(std::string(accounts_url)) + std::string(path);
  request.headers = {{"Content-Type", std::string(net::kFormContentType)}};
  request.body = net::formEncode(fields);
  return request;
}

}  // namespace session
