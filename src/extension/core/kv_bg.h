#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "extension/core/message_router.h"
#include "extension/core/payload.h"
#include "extension/core/session_state.h"
#include "extension/popup/popover_controller.h"
#include "platform/browser.h"
#include "platform/log.h"

namespace extension {

// The extension's principal object: every event that reaches the extension from the browser
// enters here. Page messages go to the router; the popover is shared by the whole process.
// Main-thread only.
class KvBG {
 public:
  KvBG(MessageRouter& router, SessionState& session, PopoverController& popover, platform::Log& log)
      : router_(router), session_(session), popover_(popover), log_(log) {}

  void messageReceived(std::string_view name, const platform::Page& page,
                       const Payload& user_info) {
    router_.handleExtensionMessage(name, page, user_info);
  }
  // The extension's context-menu item was chosen in `page`.
  void contextMenuItemSelected(std::string_view command, const platform::Page& page,
                               const Payload& user_info);
  void toolbarItemClicked(const platform::Window& window);
  // Always enabled, no badge.
  void validateToolbarItem(const platform::Window& window,
                           const std::function<void(bool enabled, std::string badge)>& handler);
  PopoverController& popoverViewController() { return popover_; }

  // Opens the popover from the toolbar item of the window that holds `page`; stops silently
  // when the browser names no tab or window.
  void showPopoverFromPage(const platform::Page& page);

 private:
  MessageRouter& router_;
  SessionState& session_;
  PopoverController& popover_;
  platform::Log& log_;
};

}  // namespace extension
