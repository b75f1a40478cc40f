#pragma once

#include <filesystem>
#include <optional>

#include "store/database.h"
#include "util/result.h"

namespace store {

// How a connection to the store file is set up (see KvDB::Options).
struct StoreFileSettings {
  bool checkpoint_on_commit = true;
  std::optional<int> cache_kib = std::nullopt;
};

// Opens the store file at `path`, making it (mode 0600) when missing, and brings it to the
// current schema: a fresh file gets 16 KiB pages and a write-ahead log. Fails with the error
// that stopped it; a file that cannot serve as the store fails with an error that says so
// (DbError::fileIsUnusable) and is left exactly as it was found.
util::Result<Database, DbError> openStoreFile(const std::filesystem::path& path,
                                              const StoreFileSettings& settings);

// Renames the unusable store file at `path`, and its write-ahead log, to a time-stamped name
// beside it and drops its shared-memory index, so that the next open starts a fresh file.
// The name it was moved to, or why it could not be moved.
util::Result<std::filesystem::path> moveUnusableFileAside(const std::filesystem::path& path);

}  // namespace store
