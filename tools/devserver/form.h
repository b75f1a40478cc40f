#pragma once

#include <string>
#include <string_view>

#include "devserver/exchange.h"

namespace devserver {

// Parses "a=1&b=x%20y" (application/x-www-form-urlencoded: '+' is a space). Malformed
// escapes are kept as they stand.
Params parseForm(std::string_view text);

// Escapes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~.
std::string percentEncode(std::string_view text);

}  // namespace devserver
