#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hostapp {

// The one request with which the extension hands a signed-out user over to the host app
// ("keyrona --logout", see platform/host_app_launcher.h).
inline constexpr std::string_view kLogoutParameter = "logout";

// What a start of the window asks for: the request parameter "NAME" of "keyrona --NAME", or
// none for a plain "keyrona".
struct WindowStart {
  std::optional<std::string> parameter;
};

// Whether `args` (the arguments after the program name) start the window: no argument, or one
// "--NAME" other than "--help". Anything else is one of the program's commands, or wrong.
std::optional<WindowStart> windowStartOf(std::span<const std::string_view> args);

enum class HandOver { none, logout };

// Only the parameter "logout", exactly as written, signs the user out; any other changes
// nothing.
HandOver handOverOf(const std::optional<std::string>& parameter);

}  // namespace hostapp
