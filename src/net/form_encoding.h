#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct FormField {
  std::string name;
  std::string value;

  bool operator==(const FormField&) const = default;
};

// The Content-Type of a body made by formEncode.
inline constexpr std::string_view kFormContentType =
    "application/x-www-form-urlencoded; charset=utf-8";

// application/x-www-form-urlencoded text of `fields`, in their order: UTF-8, every byte but the
// unreserved characters of RFC 3986 percent-escaped (a space becomes "%20", "+" becomes "%2B").
std::string formEncode(const std::vector<FormField>& fields);

// Reads form-encoded text ("+" is a space). Nothing when an escape is malformed.
std::optional<std::vector<FormField>> formDecode(std::string_view text);

}  // namespace net
