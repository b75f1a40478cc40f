#pragma once

#include <cstdlib>
#include <memory>

#include "platform/log.h"
#include "platform/pasteboard.h"

namespace platform {

// The clipboard of the user's desktop: the X display `display` names (by default $DISPLAY;
// Wayland desktops offer one through Xwayland) when it connects, else one that stays inside
// this program, which is logged once here.
std::unique_ptr<Pasteboard> makeDesktopPasteboard(Log& log,
                                                  const char* display = std::getenv("DISPLAY"));

}  // namespace platform
