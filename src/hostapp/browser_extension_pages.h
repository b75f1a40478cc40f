#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/browser_report.h"
#include "hostapp/extension_preferences.h"
#include "platform/native_host_manifest.h"

namespace hostapp {

// Opens a browser at its page of installed extensions. When the doctor found our
// native-messaging host manifest missing or wrong for that browser, the user's manifest is
// written first (naming `host_path`, the keyrona-extension beside this program), since the
// extension cannot work without it. A browser whose sandbox cannot start the host is not
// opened: the reason is returned instead.
class BrowserExtensionPages final : public ExtensionPreferences {
 public:
  // Starts `argv` as a program of its own, not waited for; false when it could not start.
  using StartProgram = std::function<bool(const std::vector<std::string>& argv)>;

  BrowserExtensionPages(std::function<std::vector<BrowserEntry>()> find_browsers,
                        std::filesystem::path host_path, platform::UserDirectories user,
                        StartProgram start_program)
      : find_browsers_(std::move(find_browsers)),
        host_path_(std::move(host_path)),
        user_(std::move(user)),
        start_program_(std::move(start_program)) {}

  std::optional<std::string> showPreferencesForExtension(
      const std::optional<std::string>& browser_id) override;

 private:
  std::function<std::vector<BrowserEntry>()> find_browsers_;
  std::filesystem::path host_path_;
  platform::UserDirectories user_;
  StartProgram start_program_;
};

}  // namespace hostapp
