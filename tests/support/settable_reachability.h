#pragma once

#include <atomic>

#include "platform/reachability.h"

namespace testing_support {

// Reachable until the test says otherwise; read from any thread.
class SettableReachability final : public platform::Reachability {
 public:
  bool isReachable() override { return reachable; }

  std::atomic<bool> reachable = true;
};

}  // namespace testing_support
