#pragma once

#include <optional>
#include <string>

namespace util {

// Overwrites the characters of `text` with zeros in a way the compiler may not drop, then
// empties it. For key material and passphrase values that are being forgotten.
void wipe(std::string& text);
// Wipes the held text, if any, and resets `text`.
void wipe(std::optional<std::string>& text);

}  // namespace util
