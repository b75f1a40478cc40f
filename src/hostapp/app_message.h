#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// The script-message handler through which our pages talk to the app.
inline constexpr std::string_view kAppHandlerName = "app";

// A message that the instructions page posts to "app": {"message": "signout"} or
// {"message": "safariPreferences"}, the latter optionally with "browser" ("chromium",
// "firefox") when the page names the browser whose extension page to open.
struct AppMessage {
  enum class Kind { signout, safariPreferences };

  Kind kind = Kind::signout;
  std::optional<std::string> browser;

  bool operator==(const AppMessage&) const = default;
};

inline constexpr std::string_view kSignoutMessage = "signout";
inline constexpr std::string_view kSafariPreferencesMessage = "safariPreferences";

// Reads a message body given as JSON text. Nothing when the body is not an object, has no
// "message" string, or names no known message: such bodies are ignored. A "browser" that is
// not a string counts as absent.
std::optional<AppMessage> parseAppMessage(std::string_view body_json);

}  // namespace hostapp
