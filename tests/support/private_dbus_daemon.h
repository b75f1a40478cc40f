#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ready_line_process.h"

namespace testing_support {

// A message bus of the test's own: `dbus-daemon --session` listening on a socket in
// `directory`, where any connection may own any name (as the stand-ins for system services
// need). Stopped when the object goes.
class PrivateDbusDaemon {
 public:
  static bool installed();
  // Nothing when the daemon did not start (`error` says why).
  static std::unique_ptr<PrivateDbusDaemon> start(const std::filesystem::path& directory,
                                                  std::string& error);

  // The address to connect to, as for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  PrivateDbusDaemon(std::unique_ptr<ReadyLineProcess> daemon, std::string address)
      : daemon_(std::move(daemon)), address_(std::move(address)) {}

  std::unique_ptr<ReadyLineProcess> daemon_;
  std::string address_;
};

}  // namespace testing_support
