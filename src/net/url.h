#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The parts of an absolute URL, as curl's URL parser reads it. `host` keeps the brackets of an
// IPv6 literal ("[::1]").
struct UrlParts {
  std::string scheme;
  std::string host;
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query;
};

// Nothing when `url` is not an absolute URL with a host.
std::optional<UrlParts> parseUrl(std::string_view url);

// True when `url` is an absolute URL with a host, whatever its scheme: the pages of a browser
// extension ("chrome-extension://ID/page.html") are, though curl cannot fetch them.
bool isAbsoluteUrlOfAnyScheme(std::string_view url);

// 127.0.0.1, ::1 (with or without brackets) and localhost.
bool isLoopbackHost(std::string_view host);

// Percent-escapes every byte but the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~"), so that `text` stays one path segment or one query value whatever it
// holds: "1/../x" cannot climb the path and "5?x=y#" cannot start a query or a fragment.
// Identifiers of letters and digits come back unchanged. UTF-8 bytes are escaped one by one.
std::string escapePathSegment(std::string_view text);
std::string escapeQueryValue(std::string_view text);

// Undoes percent-escapes; with `PlusIsSpace::yes`, "+" is read as a space (form encoding).
// Nothing when an escape is malformed.
enum class PlusIsSpace { yes, no };
std::optional<std::string> percentDecode(std::string_view text, PlusIsSpace plus_is_space);

// `url` with `encoded_query` appended after "?", or after "&" when it already has a query.
// An empty `encoded_query` leaves `url` as it is.
std::string appendQuery(std::string url, std::string_view encoded_query);

}  // namespace net
