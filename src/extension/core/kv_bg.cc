#include "extension/core/kv_bg.h"

#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"

namespace extension {

void KvBG::contextMenuItemSelected(std::string_view /*command*/, const platform::Page& page,
                                   const Payload& user_info) {
  if (!session_.isUnlocked()) {
    showPopoverFromPage(page);
    return;
  }
  sendToPage(user_info, page, names::kShowContextMenu);
}

void KvBG::toolbarItemClicked(const platform::Window& /*window*/) {
  log_.line("The extension's toolbar item was clicked");
}

void KvBG::validateToolbarItem(
    const platform::Window& /*window*/,
    const std::function<void(bool enabled, std::string badge)>& handler) {
  handler(true, "");
}

void KvBG::showPopoverFromPage(const platform::Page& page) {
  page.getContainingTab([](const platform::Tab& tab) {
    tab.getContainingWindow([](std::optional<platform::Window> window) {
      if (window) {
        window->showPopover();
      }
    });
  });
}

}  // namespace extension
