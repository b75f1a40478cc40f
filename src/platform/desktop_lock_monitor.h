#pragma once

#include <functional>
#include <string>

namespace platform {

// Tells when the user's desktop session locks its screen or the machine is about to sleep, so
// that the vault can lock with it. Callbacks run on the main loop.
class DesktopLockMonitor {
 public:
  enum class Event { screenLocked, goingToSleep };

  virtual ~DesktopLockMonitor() = default;
  // Starts listening; `on_event` runs for each event. Without a way to listen (no system bus),
  // logs that once and never calls `on_event`.
  virtual void start(std::function<void(Event)> on_event) = 0;
};

}  // namespace platform
