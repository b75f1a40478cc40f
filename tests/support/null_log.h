#pragma once

#include <string_view>

#include "platform/log.h"

namespace testing_support {

// Drops every line: for benchmarks and tests that read no log.
class NullLog final : public platform::Log {
 public:
  void line(std::string_view) override {}
};

}  // namespace testing_support
