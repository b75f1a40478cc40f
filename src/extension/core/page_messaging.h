#pragma once

#include <string_view>

#include "extension/core/payload.h"
#include "platform/browser.h"

namespace extension {

// Sends `name` to the content scripts of `page`; without a payload when `payload` is absent.
void sendToPage(const Payload& payload, const platform::Page& page, std::string_view name);

// Sends `name` with `payload`; sends nothing at all when `payload` is absent. This is how a
// sender says it has nothing to report.
void sendPayloadToPage(const Payload& payload, const platform::Page& page, std::string_view name);

}  // namespace extension
