#include "support/private_dbus_daemon.h"

#include <chrono>

namespace testing_support {

bool PrivateDbusDaemon::installed() {
  return programOnPath("dbus-daemon");
}

std::unique_ptr<PrivateDbusDaemon> PrivateDbusDaemon::start(const std::filesystem::path& directory,
                                                            std::string& error) {
  auto daemon = ReadyLineProcess::start(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
       "--address=unix:path=" + (directory / "bus").string(),
       "--print-address=" + std::to_string(ReadyLineProcess::kReadyDescriptor)},
      std::chrono::seconds(30), error);
  if (!daemon) {
    return nullptr;
  }
  std::string address = daemon->readyLine();
  return std::unique_ptr<PrivateDbusDaemon>(
      new PrivateDbusDaemon(std::move(daemon), std::move(address)));
}

}  // namespace testing_support
