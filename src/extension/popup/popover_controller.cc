/*
 * Turns the popover's appearance and the popup page's script messages into commands for the
 * registered handler, or into log lines for the print handler, and silently drops malformed
 * messages.
 */
#include "extension/popup/popover_controller.h"

namespace extension {
namespace {

constexpr std::string_view kPrintHandler = "print";
constexpr std::string_view kCheckLogin = "checkLogin";

}  // namespace

void PopoverController::viewDidAppear() {
  if (commands_ != nullptr) {
    commands_->handlePopupCommand(std::string(kCheckLogin), std::nullopt);
  }
}

void PopoverController::didReceiveScriptMessage(const std::string& handler,
                                                const util::Json& body) {
  if (handler == kPrintHandler) {
    log_.line(body.is_string() ? body.get<std::string>() : util::dumpCompact(body));
    return;
  }
  // Every handler name other than print is treated as a command channel.
  if (!body.is_object()) {
    return;
  }
  const Payload payload = body;
  const auto name = readString(payload, "message");
  if (!name) {
    return;
  }
  // A data value that is not an object arrives as none.
  const auto data = readObject(payload, "data");
  if (commands_ != nullptr) {
    commands_->handlePopupCommand(*name, data);
  }
}

}  // namespace extension
