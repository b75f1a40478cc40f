#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_app_launcher.h"

namespace testing_support {

// Keeps the request of every launch of the host application instead of starting it.
class RecordingHostApp final : public platform::HostAppLauncher {
 public:
  void launch(std::string_view request) override { requests.emplace_back(request); }

  std::vector<std::string> requests;
};

}  // namespace testing_support
