#pragma once

#include <optional>
#include <string_view>

#include "platform/reachability.h"

namespace platform {

// Asks the system at every call: reachable when a network interface other than loopback is up
// and running with an IPv4 address or a global IPv6 address. `override_value` ("online" or
// "offline", from KEYRONA_NETWORK) fixes the answer instead; any other value is ignored.
class SystemReachability final : public Reachability {
 public:
  explicit SystemReachability(std::optional<std::string_view> override_value = std::nullopt);
  bool isReachable() override;

  // "online" → true, "offline" → false, anything else → nothing.
  static std::optional<bool> parseOverride(std::string_view value);

 private:
  std::optional<bool> forced_;
};

}  // namespace platform
