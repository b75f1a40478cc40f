#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// A graphical session of a test's own: a virtual X display (Xvfb) and a private session bus
// (dbus-daemon), so that windows and single-instance applications never meet the developer's.
// Their logs go to `dir`. Both are stopped when the object goes.
class XSession {
 public:
  // Nothing when either did not come up in time (`error` says why).
  static std::unique_ptr<XSession> start(const std::filesystem::path& dir, std::string& error);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // The DISPLAY value (":N").
  const std::string& display() const { return display_; }
  // The DBUS_SESSION_BUS_ADDRESS value.
  const std::string& busAddress() const { return bus_address_; }

 private:
  XSession() = default;

  pid_t xvfb_ = -1;
  pid_t bus_ = -1;
  std::string display_;
  std::string bus_address_;
};

}  // namespace testing_support
