#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// What goes wrong with a reply on purpose; docs/devserver.md describes each.
enum class FaultKind {
  http500,       // HTTP 500 with a failure envelope
  http500Empty,  // HTTP 500 with an empty body
  failure,       // the endpoint's own refusal (a failure envelope with HTTP 200, an OAuth error)
  notJson,       // HTTP 200 with an HTML page
  deep,          // HTTP 200 with JSON nested 100,000 arrays deep
  truncate,      // the real reply cut after half of its body
  drop,          // the connection is closed without a reply
  delay,         // the real reply, after a pause
};

// One fault switch: `endpoint` is an endpoint name (docs/devserver.md) or "*" for all of them.
struct FaultRule {
  std::string endpoint;
  FaultKind kind = FaultKind::http500;
  std::chrono::milliseconds delay{0};
  int remaining = -1;  // requests left to affect; -1 = until cleared
};

// Parses "ENDPOINT=KIND[:MILLISECONDS][/TIMES]", e.g. "OPEN_VAULT=http500/1" or
// "chambers=delay:1500". Nothing when the text is malformed.
std::optional<FaultRule> parseFaultRule(std::string_view text);
// The text form that parseFaultRule reads.
std::string describeFaultRule(const FaultRule& rule);

// The fault switches in force, set by command-line flags and the admin endpoint. Thread-safe.
class FaultTable {
 public:
  struct Plan {
    std::chrono::milliseconds delay{0};  // the sum of the matching delay rules
    std::optional<FaultKind> kind;       // the first matching rule that is not a delay
  };

  void add(FaultRule rule);
  void clear();
  std::vector<FaultRule> rules() const;
  // The faults for one request to `endpoint`; each rule applied uses up one of its requests.
  Plan take(std::string_view endpoint);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace devserver
