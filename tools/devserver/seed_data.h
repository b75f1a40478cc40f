#pragma once

#include <filesystem>
#include <string_view>

#include "devserver/result.h"
#include "devserver/vault_records.h"

namespace devserver {

// Reads the demo vault from the seed file (format in docs/devserver.md). A Failure names the
// first entry that is missing or of the wrong kind.
Result<VaultData> loadSeedFile(const std::filesystem::path& path);
Result<VaultData> parseSeed(std::string_view text);

// The seed file next to `program` (copied there by the build), else the installed one in the
// data folder (`share/keyrona/` beside `bin/`), else the one in the source tree.
std::filesystem::path defaultSeedPath(const std::filesystem::path& program);

}  // namespace devserver
