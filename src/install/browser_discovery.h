#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/browser_table.h"

namespace install {

// How a browser was installed, which decides whether it can start a program of ours.
enum class Packaging {
  package,  // a program on the search path (a distribution's or vendor's package)
  flatpak,
  snap,
};

// A browser found on this machine.
struct FoundBrowser {
  const BrowserRow* row = nullptr;
  Packaging packaging = Packaging::package;
  // The program on the search path, or the Flatpak's or Snap's folder.
  std::filesystem::path location;

  // Unique among the browsers found: "chromium", "chromium-flatpak", "firefox-snap".
  std::string key() const;
  // "Chromium", "Chromium (Flatpak)", "Firefox (Snap)".
  std::string displayName() const;
};

// The browsers of the table found for the user: each program on the search path (a wrapper
// that starts a Snap counts as that Snap), each Flatpak with an installation or a folder under
// ~/.var/app, each Snap installed under /snap or used under ~/snap. In the table's order, a
// browser's package before its Snap and its Flatpak.
std::vector<FoundBrowser> findBrowsers(const BrowserLookup& lookup);

// The program `name` in a folder of `search_path` that is an executable file; empty entries
// (the working directory) are never searched.
std::filesystem::path findProgram(std::string_view name, std::string_view search_path);

}  // namespace install
