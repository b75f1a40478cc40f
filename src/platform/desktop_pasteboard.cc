#include "platform/desktop_pasteboard.h"

#include <string>

#include "platform/in_memory_pasteboard.h"
#include "platform/xcb_pasteboard.h"

namespace platform {

std::unique_ptr<Pasteboard> makeDesktopPasteboard(Log& log, const char* display) {
  constexpr std::string_view kStaysInside =
      ": copied secrets stay inside keyrona-extension, other programs cannot paste them";
  if (display == nullptr || *display == '\0') {
    log.line(std::string("clipboard: no X display (DISPLAY is not set)").append(kStaysInside));
    return std::make_unique<InMemoryPasteboard>();
  }
  if (auto pasteboard = XcbPasteboard::connect(log, display)) {
    return pasteboard;
  }
  log.line(std::string("clipboard: X display \"")
               .append(display)
               .append("\" does not connect")
               .append(kStaysInside));
  return std::make_unique<InMemoryPasteboard>();
}

}  // namespace platform
