#pragma once

#include <sys/types.h>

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

// Which file a name stood for: a file moved aside keeps its identity, a fresh file made under
// the old name has another.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names now; nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Opens the store file at `path`, making it (mode 0600) when missing, and brings it to the
// current schema: a fresh file gets 16 KiB pages and a write-ahead log. `opened` is set to the
// file it opened, also when that file turns out to be unusable. Fails with the error that
// stopped it; a file that cannot serve as the store fails with an error that says so
// (DbError::fileIsUnusable) and is left exactly as it was found.
util::Result<Database, DbError> openStoreFile(const std::filesystem::path& path,
                                              const StoreFileSettings& settings,
                                              std::optional<FileIdentity>& opened);

// Renames the unusable store file `damaged` at `path`, and its write-ahead log, to a
// time-stamped name beside it, drops its shared-memory index and makes an empty file under the
// old name, so that the next open starts a fresh store. Every connection to the store may find
// the same damage: under a lock on the directory, only the first moves the file, and a file at
// `path` that is no longer `damaged` (it was replaced already) is left alone. The name the file
// was moved to, nothing when it had been replaced already, or why it could not be moved.
util::Result<std::optional<std::filesystem::path>> moveUnusableFileAside(
    const std::filesystem::path& path, const FileIdentity& damaged);

}  // namespace store
