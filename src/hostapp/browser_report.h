#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_host_manifest.h"
#include "util/json.h"

namespace hostapp {

// Where to look for browsers and their settings: the program search path ($PATH) and the
// user's directories.
struct BrowserLookup {
  std::string search_path;
  platform::UserDirectories user;

  static BrowserLookup fromProcessEnvironment();
};

// A browser found on this machine and whether our native-messaging host is installed for it.
struct BrowserEntry {
  std::string id;    // "chromium", "firefox"
  std::string name;  // "Chromium", "Firefox"
  platform::ManifestBrowser kind = platform::ManifestBrowser::chromium;
  std::filesystem::path program;
  // Where the browser looks for our host manifest; nothing when the user's folders are unknown.
  std::optional<std::filesystem::path> manifest_directory;
  // A manifest of ours is there and names a program that exists.
  bool host_installed = false;
  // The browser's page of installed extensions, at ours where the browser allows it.
  std::string extensions_page;
};

// The browsers whose native-messaging hosts we know how to install, in that order, each found
// by its program's names on the search path; browsers not found are left out.
std::vector<BrowserEntry> findBrowsers(const BrowserLookup& lookup);

// [{"id", "name", "hostInstalled"}] for the instructions page.
util::Json browserReportJson(const std::vector<BrowserEntry>& browsers);

}  // namespace hostapp
