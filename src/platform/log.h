#pragma once

#include <cstddef>
#include <string>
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
// stdout is never touched: in keyrona-extension it is the browser bridge. Lines carry text that
// pages and servers chose, so each is written as printableLogLine makes it.
class StderrLog final : public Log {
 public:
  void line(std::string_view text) override;
};

// Longest line a log sink writes, "\n" not counted.
inline constexpr std::size_t kMaxLogLineBytes = 4096;

// `text` as one log line: control characters other than the tab and the line's leading line
// breaks (line breaks, escape sequences) written as "\n", "\r" or "\xHH" (C1 controls as
// "\u00HH"), so no text can start a line of its own or steer a terminal; cut at a character
// boundary to at most kMaxLogLineBytes, ending in "... (N bytes)" with the length of `text`.
// Any other line comes out as it went in.
std::string printableLogLine(std::string_view text);

// `text` cut to at most `max_bytes` at a character boundary, followed by "..." when it was cut:
// for text chosen by a page or the browser inside a log line.
std::string clippedForLog(std::string_view text, std::size_t max_bytes = 64);

}  // namespace platform
