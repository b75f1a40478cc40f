#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/log.h"

namespace testing_support {

// Keeps every log line for the test to read.
class RecordingLog final : public platform::Log {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }

  bool contains(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [text](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  std::vector<std::string> lines;
};

}  // namespace testing_support
