/*
 * Delivers a named message to whichever requester the variant holds: a page through sendToPage,
 * otherwise the popup's messenger.
 */
#include "extension/core/requester.h"

#include "extension/core/page_messaging.h"

namespace extension {

void Requester::send(std::string_view name, const Payload& payload) const {
  if (const auto* page = std::get_if<platform::Page>(&target_)) {
    sendToPage(payload, *page, name);
  } else {
    // The popup messenger pointer is the only other alternative, so std::get cannot throw here.
    std::get<PopupMessenger*>(target_)->sendPopupMessage(name, payload);
  }
}

}  // namespace extension
