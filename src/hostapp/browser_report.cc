#include "hostapp/browser_report.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace hostapp {
namespace {

struct KnownBrowser {
  std::string_view id;
  std::string_view name;
  platform::ManifestBrowser kind;
  std::array<std::string_view, 2> programs;
  std::string_view extensions_page;
};

const std::array<KnownBrowser, 2> kKnownBrowsers = {{
    {"chromium",
     "Chromium",
     platform::ManifestBrowser::chromium,
     {"chromium", "chromium-browser"},
     "chrome://extensions/?id="},
    {"firefox",
     "Firefox",
     platform::ManifestBrowser::firefox,
     {"firefox", "firefox-esr"},
     "about:addons"},
}};

std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 std::string_view search_path) {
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
  return std::nullopt;
}

bool manifestNamesExistingHost(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto manifest = util::parseJson(text);
  if (!manifest || !manifest->is_object()) {
    return false;
  }
  const auto name = manifest->find("name");
  const auto path = manifest->find("path");
  if (name == manifest->end() || !name->is_string() ||
      *name != platform::NativeHostManifest::kHostName || path == manifest->end() ||
      !path->is_string()) {
    return false;
  }
  std::error_code error;
  return std::filesystem::is_regular_file(path->get<std::string>(), error);
}

}  // namespace

BrowserLookup BrowserLookup::fromProcessEnvironment() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  return {variable("PATH"), {variable("HOME"), variable("XDG_CONFIG_HOME")}};
}

std::vector<BrowserEntry> findBrowsers(const BrowserLookup& lookup) {
  std::vector<BrowserEntry> found;
  for (const auto& known : kKnownBrowsers) {
    std::optional<std::filesystem::path> program;
    for (const auto name : known.programs) {
      if ((program = findProgram(name, lookup.search_path))) {
        break;
      }
    }
    if (!program) {
      continue;
    }
    BrowserEntry entry;
    entry.id = known.id;
    entry.name = known.name;
    entry.kind = known.kind;
    entry.program = *program;
    entry.manifest_directory = platform::NativeHostManifest::directory(known.kind, {}, lookup.user);
    entry.host_installed =
        entry.manifest_directory &&
        manifestNamesExistingHost(*entry.manifest_directory /
                                  (std::string(platform::NativeHostManifest::kHostName) + ".json"));
    entry.extensions_page = std::string(known.extensions_page);
    if (known.kind == platform::ManifestBrowser::chromium) {
      entry.extensions_page += platform::NativeHostManifest::kChromiumExtensionId;
    }
    found.push_back(std::move(entry));
  }
  return found;
}

util::Json browserReportJson(const std::vector<BrowserEntry>& browsers) {
  util::Json report = util::Json::array();
  for (const auto& browser : browsers) {
    report.push_back(
        {{"id", browser.id}, {"name", browser.name}, {"hostInstalled", browser.host_installed}});
  }
  return report;
}

}  // namespace hostapp
