#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/exchange.h"
#include "util/json.h"

namespace devserver {

// Writes one line per request, "devserver: METHOD TARGET STATUS" (STATUS is the HTTP status or
// "dropped"), and keeps the latest requests with their form fields for GET /admin/requests.
// Passphrases, codes and tokens are replaced by "[redacted]" in both. Thread-safe.
class RequestLog {
 public:
  using LineSink = std::function<void(std::string_view line)>;
  explicit RequestLog(LineSink sink);

  void record(const Request& request, std::string_view endpoint, std::string_view status);
  std::vector<util::Json> entries() const;
  void clear();

 private:
  static constexpr std::size_t kKeptEntries = 10'000;

  LineSink sink_;
  mutable std::mutex mutex_;
  std::deque<util::Json> entries_;
};

// `target` with the values of sensitive query parameters replaced by "[redacted]".
std::string redactedTarget(std::string_view target);

// Writes `line` and a newline to stderr with one write(2), so concurrent lines never interleave.
void writeStderrLine(std::string_view line);

}  // namespace devserver
