#pragma once

#include <optional>
#include <string>

#include "util/json.h"

namespace util {

// Overwrites the characters of `text` with zeros in a way the compiler may not drop, then
// empties it. For key material and passphrase values that are being forgotten.
void wipe(std::string& text);
// Wipes the held text, if any, and resets `text`.
void wipe(std::optional<std::string>& text);
// Wipes every string in `value` (object keys excepted), at any depth: for JSON that held
// tokens.
void wipeStrings(Json& value);

}  // namespace util
