#include "install/browser_discovery.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace install {
namespace {

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Distributions that moved a browser to a Snap keep a small script of the old name that starts
// the Snap (Ubuntu's /usr/bin/firefox); the Snap's own commands live in /snap/bin.
bool startsASnap(const std::filesystem::path& program) {
  std::error_code error;
  const auto target = std::filesystem::canonical(program, error);
  if (!error && target.string().starts_with("/snap/")) {
    return true;
  }
  std::ifstream in(program, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head.starts_with("#!") && head.find("/snap/bin/") != std::string::npos;
}

// The Flatpak's folder for the user, else its system-wide installation; empty when neither.
std::filesystem::path flatpakFolder(const BrowserRow& row, const BrowserLookup& lookup) {
  if (!lookup.user.home.empty()) {
    const std::filesystem::path home = lookup.user.home;
    for (const auto& folder : {home / ".var/app" / row.flatpak_app,
                               home / ".local/share/flatpak/app" / row.flatpak_app}) {
      if (isFolder(folder)) {
        return folder;
      }
    }
  }
  if (const auto system = underRoot(lookup.root, "/var/lib/flatpak/app") / row.flatpak_app;
      isFolder(system)) {
    return system;
  }
  return {};
}

std::filesystem::path snapFolder(const BrowserRow& row, const BrowserLookup& lookup) {
  if (row.snap.empty()) {
    return {};
  }
  if (const auto installed = underRoot(lookup.root, "/snap") / row.snap; isFolder(installed)) {
    return installed;
  }
  if (!lookup.user.home.empty()) {
    if (const auto used = std::filesystem::path(lookup.user.home) / "snap" / row.snap;
        isFolder(used)) {
      return used;
    }
  }
  return {};
}

}  // namespace

std::string FoundBrowser::key() const {
  switch (packaging) {
    case Packaging::package:
      return std::string(row->id);
    case Packaging::flatpak:
      return std::string(row->id) + "-flatpak";
    case Packaging::snap:
      return std::string(row->id) + "-snap";
  }
  return std::string(row->id);
}

std::string FoundBrowser::displayName() const {
  switch (packaging) {
    case Packaging::package:
      return std::string(row->name);
    case Packaging::flatpak:
      return std::string(row->name) + " (Flatpak)";
    case Packaging::snap:
      return std::string(row->name) + " (Snap)";
  }
  return std::string(row->name);
}

std::filesystem::path findProgram(std::string_view name, std::string_view search_path) {
  std::size_t start = 0;
  while (start <= search_path.size()) {
    const auto end = std::min(search_path.find(':', start), search_path.size());
    const auto folder = search_path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) {
      continue;  // an empty entry would mean the working directory: never trusted here
    }
    const auto candidate = std::filesystem::path(folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::vector<FoundBrowser> findBrowsers(const BrowserLookup& lookup) {
  std::vector<FoundBrowser> found;
  for (const auto& row : browserTable()) {
    std::filesystem::path program;
    bool snap_wrapper = false;
    for (const auto name : row.programs) {
      if (name.empty()) {
        continue;
      }
      const auto candidate = findProgram(name, lookup.search_path);
      if (candidate.empty()) {
        continue;
      }
      if (startsASnap(candidate)) {
        snap_wrapper = true;
        continue;
      }
      program = candidate;
      break;
    }
    if (!program.empty()) {
      found.push_back({&row, Packaging::package, program});
    }
    if (auto snap = snapFolder(row, lookup); !snap.empty() || (snap_wrapper && !row.snap.empty())) {
      found.push_back({&row, Packaging::snap,
                       !snap.empty() ? snap : underRoot(lookup.root, "/snap") / row.snap});
    }
    if (auto flatpak = flatpakFolder(row, lookup); !flatpak.empty()) {
      found.push_back({&row, Packaging::flatpak, std::move(flatpak)});
    }
  }
  return found;
}

}  // namespace install
