#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop_lock_monitor.h"
#include "platform/log.h"
#include "platform/main_loop.h"

namespace platform {

// Listens on the system bus (sd_bus_open_system: DBUS_SYSTEM_BUS_ADDRESS, else the system's
// socket) for systemd-logind's signals: `Lock` of our login session is screenLocked,
// `PrepareForSleep(true)` goingToSleep. Only org.freedesktop.login1 itself is heard; its
// connection is processed on the main loop.
//
// Our session is the one logind names for this process (GetSessionByPID); a process outside
// any session (a browser started as a systemd user service) takes the session of
// `session_id` (XDG_SESSION_ID) when set, else the user's graphical session (the User
// object's Display). Which one is logged; without one only sleep is heard, and that is logged.
class SdBusDesktopLockMonitor final : public DesktopLockMonitor {
 public:
  // `session_id`: the environment's XDG_SESSION_ID, empty when unset.
  SdBusDesktopLockMonitor(MainLoop& loop, Log& log, std::string session_id);
  ~SdBusDesktopLockMonitor() override;
  SdBusDesktopLockMonitor(const SdBusDesktopLockMonitor&) = delete;
  SdBusDesktopLockMonitor& operator=(const SdBusDesktopLockMonitor&) = delete;

  // Once.
  void start(std::function<void(Event)> on_event) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
