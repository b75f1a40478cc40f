/*
 * Connects the popover's popup page to the rest of the extension in both directions. Construction
 * sizes the popover. Incoming script messages on "print" go to the log; on any other handler they
 * must be objects with a string "message", which goes to the command handler together with "data"
 * when "data" is an object. Outgoing messages become one script that the browser runs in the
 * popup. A command handler is set after construction with setCommandHandler; until then commands
 * are dropped.
 */
#include "extension/popover_controller.h"

#include "util/base64.h"

namespace extension {
namespace {

constexpr std::string_view kPrintHandler = "print";
constexpr std::string_view kCheckLogin = "checkLogin";

}  // namespace

PopoverController::PopoverController(platform::Browser& browser, platform::Log& log)
    : browser_(browser), log_(log) {
  setPreferredSize(kWidth, kLockedHeight);
}

void PopoverController::viewDidAppear() {
  // Without a command handler the check is skipped.
  if (commands_ != nullptr) {
    commands_->handlePopupCommand(std::string(kCheckLogin), std::nullopt);
  }
}

void PopoverController::didReceiveScriptMessage(const std::string& handler,
                                                const util::Json& body) {
  if (handler == kPrintHandler) {
    // String bodies are logged as they are; any other body is logged as compact JSON.
    log_.line(body.is_string() ? body.get<std::string>() : util::dumpCompact(body));
    return;
  }
  if (!body.is_object()) {
    return;
  }
  const Payload payload = body;
  const auto name = readString(payload, "message");
  if (!name) {
    return;
  }
  // A "data" that is not an object arrives as none, and the command is still passed on.
  const auto data = readObject(payload, "data");
  if (commands_ != nullptr) {
    commands_->handlePopupCommand(*name, data);
  }
}

std::string PopoverController::popupScript(std::string_view name, const Payload& data) {
  // With no data the result is "KvPopup.handleNativeMessage('pausePopup')" for the name
  // "pausePopup". With data, a second quoted argument holds the Base64 of the compact JSON.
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

void PopoverController::sendPopupMessage(std::string_view name, const Payload& data) {
  browser_.evaluateInPopup(popupScript(name, data));
}

void PopoverController::setPreferredSize(int width, int height) {
  browser_.resizePopover(width, height);
}

void PopoverController::dismiss() {
  browser_.dismissPopover();
}

}  // namespace extension
