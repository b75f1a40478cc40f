#include "extension/core/page_messaging.h"

namespace extension {

void sendToPage(const Payload& payload, const platform::Page& page, std::string_view name) {
  page.dispatchMessage(name, payload);
}

void sendPayloadToPage(const Payload& payload, const platform::Page& page, std::string_view name) {
  if (payload) {
    page.dispatchMessage(name, payload);
  }
}

}  // namespace extension
