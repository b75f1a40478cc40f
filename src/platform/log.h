#pragma once

#include <string_view>

namespace platform {

// Where the programs' plain log lines go: one line per call, no level, no time stamp.
// Callers never pass keys, tokens or passphrases.
class Log {
 public:
  virtual ~Log() = default;
  virtual void line(std::string_view text) = 0;
};

// Writes each line to stderr with one write(2), so lines of concurrent writers never interleave.
// stdout is never touched: in keyrona-extension it is the browser bridge.
class StderrLog final : public Log {
 public:
  void line(std::string_view text) override;
};

}  // namespace platform
