#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "install/browser_table.h"

namespace install {

// Who started the host, as the browser says on its command line: Chromium-based browsers pass
// the calling extension's origin ("chrome-extension://ID/"), Firefox the manifest's path and
// then the extension's id. Started by hand, by keyrona-console or by a test, there is none.
struct Caller {
  enum class Kind { none, chromium_origin, firefox_extension };
  Kind kind = Kind::none;
  std::string id;                  // the origin, or the Firefox extension id
  std::filesystem::path manifest;  // Firefox: the manifest it read

  static Caller fromArguments(std::span<const std::string_view> args);
};

// Whether the host at `host_path` may serve `caller`: nobody (started without a browser),
// Keyrona's own extension, or an extension that one of our manifests allows for this very
// program (written with --extension-id into a folder of the browser table, or the manifest
// Firefox names). Any other extension is refused: it must never be handed the vault's keys.
bool mayServe(const Caller& caller, const BrowserLookup& lookup,
              const std::filesystem::path& host_path);

// The log line for a refused caller, with its id made safe to print.
std::string refusedCallerLine(const Caller& caller);

}  // namespace install
