#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/browser_table.h"
#include "install/manifest_command.h"
#include "platform/native_host_manifest.h"
#include "util/result.h"

namespace install {

// Writes `manifest` as "com.nerova.keyrona.json" into `folder`, creating the folder (and its
// missing parents) when needed; an earlier manifest is replaced whole (written beside it, then
// renamed), readable by every user. The folders it had to create are noted in a file of ours
// beside the manifest, so that removing the manifest can remove them again. The file written,
// or why it could not be.
util::Result<std::filesystem::path> writeManifest(const platform::NativeHostManifest& manifest,
                                                  const std::filesystem::path& folder);

// Removes our manifest from `folder`, then each folder that writing it had created and that is
// now empty; nothing else. Whether there was a manifest to remove, or why it could not be.
util::Result<bool> removeManifest(const std::filesystem::path& folder);

// What carrying out a command did: one line per manifest file, and whether any failed.
struct ManifestCommandOutcome {
  std::vector<std::string> lines;
  bool failed = false;
};

// Carries out `command` for the keyrona-extension at `host_path`. Without --user-data-dir, it
// works on the system-wide folders when --system was given or `running_as_root`, else on the
// user's: "all" is then every browser the user has (found by findBrowsers, or by its profile
// folder) for an install, and every browser of the table for an uninstall. "all --system" is
// every browser of the table.
ManifestCommandOutcome carryOutManifestCommand(const ManifestCommand& command,
                                               const BrowserLookup& lookup,
                                               const std::filesystem::path& host_path,
                                               bool running_as_root);

}  // namespace install
