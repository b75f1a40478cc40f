#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/browser_report.h"
#include "hostapp/extension_preferences.h"

namespace hostapp {

// Opens a browser at its page of installed extensions. When our native-messaging host is not
// installed for that browser, its manifest is written first (naming `host_path`, the
// keyrona-extension beside this program), since the extension cannot work without it.
class BrowserExtensionPages final : public ExtensionPreferences {
 public:
  // Starts `argv` as a program of its own, not waited for; false when it could not start.
  using StartProgram = std::function<bool(const std::vector<std::string>& argv)>;

  BrowserExtensionPages(std::function<std::vector<BrowserEntry>()> find_browsers,
                        std::filesystem::path host_path, StartProgram start_program)
      : find_browsers_(std::move(find_browsers)),
        host_path_(std::move(host_path)),
        start_program_(std::move(start_program)) {}

  std::optional<std::string> showPreferencesForExtension(
      const std::optional<std::string>& browser_id) override;

 private:
  std::function<std::vector<BrowserEntry>()> find_browsers_;
  std::filesystem::path host_path_;
  StartProgram start_program_;
};

}  // namespace hostapp
