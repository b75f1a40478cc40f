#pragma once

#include <string>

#include "platform/log.h"
#include "util/json.h"

namespace extension {

// Compact UTF-8 JSON text of the dictionary `value`, as the INPUT_DATA parameter and a few
// payloads carry it. The empty string when `value` is not a dictionary, holds a number that is
// not finite, or cannot be written (invalid UTF-8); the last is logged as "error" and why.
std::string jsonString(const util::Json& value, platform::Log& log);

}  // namespace extension
