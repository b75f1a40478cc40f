#include "hostapp/hand_over_request.h"

namespace hostapp {

std::optional<WindowStart> windowStartOf(std::span<const std::string_view> args) {
  if (args.empty()) {
    return WindowStart{};
  }
  const std::string_view arg = args.front();
  if (args.size() != 1 || !arg.starts_with("--") || arg.size() == 2 || arg == "--help") {
    return std::nullopt;
  }
  return WindowStart{std::string(arg.substr(2))};
}

HandOver handOverOf(const std::optional<std::string>& parameter) {
  return parameter == kLogoutParameter ? HandOver::logout : HandOver::none;
}

}  // namespace hostapp
