#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Value of the environment variable `name`, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The extension's data directory: KEYRONA_DATA_DIR when set, else
// $XDG_DATA_HOME/keyrona-extension (an XDG_DATA_HOME that is empty or relative is ignored, as
// the XDG rules ask), else $HOME/.local/share/keyrona-extension. Nothing when even HOME is unset.
std::optional<std::filesystem::path> dataDirectoryFromEnvironment(const EnvironmentLookup& lookup);

// Creates `directory` and any missing parents with mode 0700; an existing directory is left as it
// is. False, with `error` set, when it cannot be made or is not a directory.
bool createPrivateDirectory(const std::filesystem::path& directory, std::string& error);

}  // namespace store
