#include "support/xvfb_display.h"

#include <chrono>

namespace testing_support {

bool XvfbDisplay::installed() {
  return programOnPath("Xvfb");
}

std::unique_ptr<XvfbDisplay> XvfbDisplay::start(std::string& error) {
  // -displayfd: Xvfb takes the first free display number and writes it once it accepts clients.
  auto server = ReadyLineProcess::start(
      {"Xvfb", "-displayfd", std::to_string(ReadyLineProcess::kReadyDescriptor), "-nolisten", "tcp",
       "-noreset", "-screen", "0", "320x240x24"},
      std::chrono::seconds(30), error);
  if (!server) {
    return nullptr;
  }
  std::string name = ":" + server->readyLine();
  return std::unique_ptr<XvfbDisplay>(new XvfbDisplay(std::move(server), std::move(name)));
}

}  // namespace testing_support
