#include "extension/core/browser_popover.h"

#include "util/base64.h"

namespace extension {

std::string popupScript(std::string_view name, const Payload& data) {
  std::string script = "KvPopup.handleNativeMessage('";
  script.append(name);
  if (data) {
    // Base64 keeps quotes, backslashes and line breaks of the data out of the script's syntax.
    script.append("','");
    script.append(util::base64Encode(util::dumpCompact(*data)));
  }
  script.append("')");
  return script;
}

BrowserPopover::BrowserPopover(platform::Browser& browser) : browser_(browser) {
  setPreferredSize(kWidth, kLockedHeight);
}

void BrowserPopover::sendPopupMessage(std::string_view name, const Payload& data) {
  browser_.evaluateInPopup(popupScript(name, data));
}

void BrowserPopover::setPreferredSize(int width, int height) {
  browser_.resizePopover(width, height);
}

void BrowserPopover::dismiss() {
  browser_.dismissPopover();
}

}  // namespace extension
