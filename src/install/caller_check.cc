#include "install/caller_check.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/native_host_manifest.h"
#include "util/json.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using platform::ManifestBrowser;
using platform::NativeHostManifest;

constexpr std::string_view kOriginScheme = "chrome-extension://";

ManifestBrowser familyOf(const Caller& caller) {
  return caller.kind == Caller::Kind::chromium_origin ? ManifestBrowser::chromium
                                                      : ManifestBrowser::firefox;
}

// `file` is one of our manifests, names `host_path` and lists `entry` among the allowed.
bool manifestAllows(const fs::path& file, ManifestBrowser family, const std::string& entry,
                    const fs::path& host_path) {
  if (file.filename() != manifestFileIn("").filename()) {
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  const auto manifest = util::parseJson(text.str());
  if (!manifest || !manifest->is_object() ||
      manifest->value("name", "") != NativeHostManifest::kHostName) {
    return false;
  }
  const auto path = manifest->find("path");
  std::error_code error;
  if (path == manifest->end() || !path->is_string() ||
      !fs::equivalent(path->get<std::string>(), host_path, error)) {
    return false;
  }
  const auto allowed = manifest->find(std::string(NativeHostManifest::allowedKey(family)));
  return allowed != manifest->end() && allowed->is_array() &&
         std::find(allowed->begin(), allowed->end(), entry) != allowed->end();
}

}  // namespace

Caller Caller::fromArguments(std::span<const std::string_view> args) {
  for (const auto arg : args) {
    if (arg.starts_with(kOriginScheme)) {
      return {.kind = Kind::chromium_origin, .id = std::string(arg), .manifest = {}};
    }
  }
  if (args.size() >= 2 && args[0].starts_with("/") && args[0].ends_with(".json")) {
    return {.kind = Kind::firefox_extension,
            .id = std::string(args[1]),
            .manifest = std::string(args[0])};
  }
  return {};
}

bool mayServe(const Caller& caller, const BrowserLookup& lookup, const fs::path& host_path) {
  if (caller.kind == Caller::Kind::none) {
    return true;
  }
  const auto family = familyOf(caller);
  const auto own =
      NativeHostManifest::allowedEntry(family, NativeHostManifest::ownExtensionId(family));
  if (caller.id == own) {
    return true;
  }
  std::vector<fs::path> manifests;
  if (!caller.manifest.empty()) {
    manifests.push_back(caller.manifest);
  }
  for (const auto& row : browserTable()) {
    if (row.family != family) {
      continue;
    }
    if (const auto folder = userManifestFolder(row, lookup.user)) {
      manifests.push_back(manifestFileIn(*folder));
    }
    manifests.push_back(manifestFileIn(systemManifestFolder(row, lookup.root)));
  }
  return std::any_of(manifests.begin(), manifests.end(), [&](const fs::path& file) {
    return manifestAllows(file, family, caller.id, host_path);
  });
}

std::string refusedCallerLine(const Caller& caller) {
  std::string shown;
  for (const char c : caller.id.substr(0, 200)) {
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return "keyrona-extension: started for \"" + shown +
         "\", which is not Keyrona's extension: not serving it";
}

}  // namespace install
