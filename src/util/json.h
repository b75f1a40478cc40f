#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace util {

// Payload keys keep the order in which they were set, as the page scripts see them.
using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects the programs take in. Copying, comparing and writing a
// Json recurses once per level, so text from a page or a server nested deeper is refused
// before any of it is built; nothing the programs exchange comes near it.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Compact JSON text of `value`. Never throws: invalid UTF-8 in strings is replaced by U+FFFD.
std::string dumpCompact(const Json& value);

// Appends `text` as a JSON string literal, escaped as dumpCompact escapes valid UTF-8: the
// two-character escapes, other control characters as \u00xx, every other byte as it is. For
// writers that build large JSON texts without making a Json value first.
void appendJsonString(std::string& out, std::string_view text);

// Why JSON text was refused.
enum class JsonError {
  malformed,
  // Arrays and objects nested deeper than kMaxJsonDepth.
  too_deep,
  // More values (of any kind, at any depth, the whole text being one) than the caller allows.
  too_many_values,
};

// Parses `text` as JSON, in time linear in its length whatever its shape: objects keep the
// text's key order, and a repeated key keeps its first place with its last value. Reading
// stops at the first value past `max_values`. Never throws.
Result<Json, JsonError> readJson(std::string_view text,
                                 std::size_t max_values = static_cast<std::size_t>(-1));

// As readJson; nothing when the text is refused.
std::optional<Json> parseJson(std::string_view text);

}  // namespace util
