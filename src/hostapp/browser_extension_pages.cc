#include "hostapp/browser_extension_pages.h"

#include <algorithm>

#include "install/manifest_installer.h"

namespace hostapp {

std::optional<std::string> BrowserExtensionPages::showPreferencesForExtension(
    const std::optional<std::string>& browser_id) {
  const auto browsers = find_browsers_();
  const auto browser = std::find_if(browsers.begin(), browsers.end(), [&](const BrowserEntry& b) {
    return !browser_id || b.browser.key() == *browser_id;
  });
  if (browser == browsers.end()) {
    return browser_id ? "the browser \"" + *browser_id + "\" was not found"
                      : std::string("no browser was found");
  }
  const auto& row = *browser->browser.row;
  const auto name = browser->browser.displayName();
  switch (browser->problem) {
    case install::Problem::none:
      break;
    case install::Problem::sandboxed:
      return name + ": " + browser->detail;
    case install::Problem::notExecutable:
      return name + ": " + browser->detail + "; fix: " + browser->fix;
    case install::Problem::missing:
    case install::Problem::unparsable:
    case install::Problem::wrongPath:
    case install::Problem::doesNotRun:
    case install::Problem::idNotAllowed: {
      // The user's manifest is read before the system-wide one, so writing it mends either.
      const auto folder = install::userManifestFolder(row, user_);
      if (!folder) {
        return "no folder for " + name + "'s native-messaging hosts: HOME is not set";
      }
      const auto written =
          install::writeManifest(platform::NativeHostManifest(row.family, "", host_path_), *folder);
      if (!written) {
        return written.error();
      }
      break;
    }
  }
  std::vector<std::string> argv;
  if (browser->browser.packaging == install::Packaging::snap) {
    argv = {"snap", "run", std::string(row.snap)};
  } else {
    argv = {browser->browser.location.string()};
  }
  argv.emplace_back(row.extensions_page);
  if (!start_program_(argv)) {
    return "cannot start " + argv.front();
  }
  return std::nullopt;
}

}  // namespace hostapp
