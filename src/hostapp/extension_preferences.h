#pragma once

#include <optional>
#include <string>

namespace hostapp {

// Takes the user to the browser's settings for our extension, where it is turned on.
class ExtensionPreferences {
 public:
  virtual ~ExtensionPreferences() = default;
  // Opens them in the browser `browser_id` ("chromium", "firefox"), or in the first browser
  // found when none is named. Nothing when that went well, else why not.
  virtual std::optional<std::string> showPreferencesForExtension(
      const std::optional<std::string>& browser_id) = 0;
};

}  // namespace hostapp
