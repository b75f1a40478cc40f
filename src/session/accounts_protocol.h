#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "util/json.h"

namespace session {

// The accounts server's side of sign-in (docs/sign-in.md): its endpoints and how its answers
// are read. Every reader answers nothing for an answer it cannot use rather than failing.

inline constexpr std::string_view kAuthPath = "/oauth/v2/auth";
inline constexpr std::string_view kTokenPath = "/oauth/v2/token";
inline constexpr std::string_view kRevokePath = "/oauth/v2/token/revoke";
inline constexpr std::string_view kUserInfoPath = "/oauth/user/info";
inline constexpr std::string_view kTokenScheme = "Nerova-oauthtoken ";

// A token endpoint's answer to a code or refresh-token grant. The tokens are wiped from memory
// when it is forgotten.
struct TokenReply {
  ~TokenReply();

  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_in;
  std::optional<std::string> location;
};

// The reply of a successful grant; nothing without a non-empty access token.
std::optional<TokenReply> parseTokenReply(const std::string& body);

// The OAuth error code of a refusal, when it is one.
std::optional<std::string> oauthError(const std::string& body);

// An error code from a server or a redirect, fit to be shown: OAuth codes are short words of
// letters and "_"; anything else is not repeated.
std::string describeErrorCode(const std::string& code);

// The string member `key` of `object`; nothing when it is missing or not a string.
std::optional<std::string> stringField(const util::Json& object, const char* key);

// The accounts server's base URL without trailing slashes, ready for a path.
std::string withoutTrailingSlash(std::string url);

// A form POST of `fields` to `path` of the accounts server at `accounts_url`.
net::HttpRequest formPost(std::string_view accounts_url, std::string_view path,
                          const std::vector<net::FormField>& fields);

}  // namespace session
