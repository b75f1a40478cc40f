#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace install {

enum class ManifestAction { install, uninstall };
// Whose manifests: the current user's, or every user's (the system-wide folders).
enum class ManifestScope { user, system };

// `keyrona-extension --install-manifest BROWSER|all [--system] [--extension-id ID]
// [--user-data-dir DIR]` and `--uninstall-manifest BROWSER|all [--system]
// [--user-data-dir DIR]`, read from the command line.
struct ManifestCommand {
  static constexpr std::string_view kAll = "all";

  ManifestAction action = ManifestAction::install;
  std::string browser;                  // a row of the browser table, or kAll
  bool system = false;                  // --system
  std::string extension_id;             // empty: Keyrona's own extension
  std::filesystem::path user_data_dir;  // empty: the browser's own folders
};

// Reads `args` (the arguments after the program name). Nothing when they ask for neither
// action, so the program runs as the bridge; fails with a usage message when they ask for one
// wrongly.
util::Result<std::optional<ManifestCommand>> parseManifestCommand(
    std::span<const std::string_view> args);

// The usage lines of both actions.
std::string_view manifestCommandUsage();

}  // namespace install
