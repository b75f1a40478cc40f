#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace extension {

// A message's optional dictionary. Absent and empty are different: several messages carry no
// payload at all. When present it is always a JSON object.
using Payload = std::optional<util::Json>;

// Readers for payload keys. A key that is missing and a value of another kind count the same:
// as missing. An integer is a JSON integer, never a float or a Boolean.
std::optional<std::string> readString(const Payload& payload, std::string_view key);
std::optional<std::int64_t> readInteger(const Payload& payload, std::string_view key);
std::optional<bool> readBool(const Payload& payload, std::string_view key);
std::optional<util::Json> readObject(const Payload& payload, std::string_view key);
// Any value but null.
std::optional<util::Json> readAny(const Payload& payload, std::string_view key);

}  // namespace extension
