#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// Standard alphabet, with padding, without line breaks.
std::string base64Encode(std::string_view bytes);

// Nothing when `text` is not padded standard Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace util
