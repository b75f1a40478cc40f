#pragma once

#include <string>
#include <string_view>

#include "extension/payload.h"
#include "extension/popup_commands.h"
#include "extension/popup_messenger.h"
#include "platform/browser.h"
#include "platform/log.h"

namespace extension {

// The toolbar popover that shows the popup page, and the popup's two-way bridge: script
// messages from the page's handlers "popup" and "print", and calls into the page through
// "KvPopup.handleNativeMessage". One per process, built by the composition root.
// Main-thread only.
class PopoverController final : public PopupMessenger {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kLockedHeight = 400;
  static constexpr int kUnlockedHeight = 600;

  // Sets the preferred size to 400 x 400.
  PopoverController(platform::Browser& browser, platform::Log& log);

  void setCommandHandler(PopupCommands& commands) { commands_ = &commands; }

  // The popover appeared: the command "checkLogin" without data.
  void viewDidAppear();
  void viewDidDisappear() {}
  // A script message posted by the popup page to the handler `handler`.
  void didReceiveScriptMessage(const std::string& handler, const util::Json& body);

  void sendPopupMessage(std::string_view name, const Payload& data) override;
  void setPreferredSize(int width, int height);
  void dismiss();

  // The script that delivers `name` and `data` to the popup page.
  static std::string popupScript(std::string_view name, const Payload& data);

 private:
  platform::Browser& browser_;
  platform::Log& log_;
  PopupCommands* commands_ = nullptr;
};

}  // namespace extension
