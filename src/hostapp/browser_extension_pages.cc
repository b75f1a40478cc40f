#include "hostapp/browser_extension_pages.h"

#include <algorithm>
#include <variant>

#include "platform/native_host_manifest.h"

namespace hostapp {

std::optional<std::string> BrowserExtensionPages::showPreferencesForExtension(
    const std::optional<std::string>& browser_id) {
  const auto browsers = find_browsers_();
  const auto browser = std::find_if(browsers.begin(), browsers.end(), [&](const BrowserEntry& b) {
    return !browser_id || b.id == *browser_id;
  });
  if (browser == browsers.end()) {
    return browser_id ? "the browser \"" + *browser_id + "\" was not found"
                      : std::string("no browser was found");
  }
  if (!browser->host_installed) {
    if (!browser->manifest_directory) {
      return "no folder for " + browser->name + "'s native-messaging hosts";
    }
    const platform::NativeHostManifest manifest(browser->kind, "", host_path_);
    if (const auto problem = manifest.problem()) {
      return *problem;
    }
    const auto written = manifest.writeTo(*browser->manifest_directory);
    if (!written) {
      return written.error();
    }
  }
  if (!start_program_({browser->program.string(), browser->extensions_page})) {
    return "cannot start " + browser->program.string();
  }
  return std::nullopt;
}

}  // namespace hostapp
