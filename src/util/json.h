#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// Payload keys keep the order in which they were set, as the page scripts see them.
using Json = nlohmann::ordered_json;

// Compact JSON text of `value`. Never throws: invalid UTF-8 in strings is replaced by U+FFFD.
std::string dumpCompact(const Json& value);

// Appends `text` as a JSON string literal, escaped as dumpCompact escapes valid UTF-8: the
// two-character escapes, other control characters as \u00xx, every other byte as it is. For
// writers that build large JSON texts without making a Json value first.
void appendJsonString(std::string& out, std::string_view text);

// Parses `text` as JSON; nothing when it is not valid JSON. Never throws.
std::optional<Json> parseJson(std::string_view text);

}  // namespace util
