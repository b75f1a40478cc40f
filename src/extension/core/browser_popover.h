#pragma once

#include <string_view>

#include "extension/core/popover.h"
#include "platform/browser.h"

namespace extension {

// The popover of the browser's toolbar item: evaluates the popup scripts in its web view.
// Starts at 400 x 400.
class BrowserPopover final : public Popover {
 public:
  explicit BrowserPopover(platform::Browser& browser);

  void sendPopupMessage(std::string_view name, const Payload& data) override;
  void setPreferredSize(int width, int height) override;
  void dismiss() override;

 private:
  platform::Browser& browser_;
};

}  // namespace extension
