#include "store/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "store/schema.h"

namespace store {

namespace {

std::string timeStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// An exclusive lock on a directory, held while it lives; without one when the directory cannot
// be opened (the move that follows then fails on its own).
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::filesystem::path& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) {
      ::close(fd_);  // releases the lock
    }
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{.device = status.st_dev, .inode = status.st_ino};
}

util::Result<Database, DbError> openStoreFile(const std::filesystem::path& path,
                                              const StoreFileSettings& settings,
                                              std::optional<FileIdentity>& opened_file) {
  // Made here rather than by SQLite so that the file is private from the start; the WAL and
  // shared-memory files take their mode from it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return DbError{0, "cannot open " + path.string() + ": " + std::strerror(errno)};
  }
  ::close(fd);

  auto opened = Database::open(path);
  if (!opened) {
    return opened;
  }
  opened_file = fileIdentity(path);
  Database& db = opened.value();
  DbError error;
  // A file that cannot be used is left exactly as it was found.
  if (!Schema::checkUsable(db, error)) {
    return error;
  }
  // Only a new, empty file takes it. 16 KiB pages write a vault load of 100,000 secrets to the
  // log in a quarter of the page writes, which saves about a third of its time
  // (bench/vault_load_bench.cc); settings changes write 16 KiB instead of 4 KiB.
  if (!db.execute("PRAGMA page_size = 16384")) {
    return db.lastError();
  }
  {
    auto mode = db.prepare("PRAGMA journal_mode = WAL");
    if (!mode || mode->step() != Statement::Step::row) {
      return db.lastError();
    }
    if (mode->columnText(0) != "wal") {
      return DbError{0, "the store cannot use a write-ahead log"};
    }
  }
  if (settings.cache_kib &&
      !db.execute("PRAGMA cache_size = -" + std::to_string(*settings.cache_kib))) {
    return db.lastError();
  }
  if (!settings.checkpoint_on_commit && !db.execute("PRAGMA wal_autocheckpoint = 0")) {
    return db.lastError();
  }
  // With a write-ahead log, NORMAL keeps the file consistent after a crash; at worst the last
  // commits before a power loss are missing, which the next vault load brings back.
  if (!db.execute("PRAGMA synchronous = NORMAL") || !Schema::upgrade(db, error) ||
      !Schema::verify(db, error)) {
    if (error.message.empty()) {
      error = db.lastError();
    }
    return error;
  }
  return opened;
}

util::Result<std::optional<std::filesystem::path>> moveUnusableFileAside(
    const std::filesystem::path& path, const FileIdentity& damaged) {
  using Moved = util::Result<std::optional<std::filesystem::path>>;
  const DirectoryLock lock(path.parent_path());
  if (fileIdentity(path) != damaged) {
    return std::optional<std::filesystem::path>();  // another connection replaced it
  }
  std::filesystem::path aside = path;
  aside += ".unusable-" + timeStamp();
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
    aside = path;
    aside += ".unusable-" + timeStamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    return Moved::failure("cannot move " + path.string() + " aside: " + ec.message());
  }
  // The log belongs to the old file (a connection still open on it goes on using it there);
  // the shared-memory index is rebuilt from nothing.
  std::filesystem::path wal = path;
  wal += "-wal";
  std::filesystem::path wal_aside = aside;
  wal_aside += "-wal";
  if (std::filesystem::exists(wal, ec)) {
    std::filesystem::rename(wal, wal_aside, ec);
  }
  std::filesystem::path shm = path;
  shm += "-shm";
  std::filesystem::remove(shm, ec);
  // Made while the lock is held, so that a connection that finds the same damage next sees a
  // file that is not the damaged one.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  }
  return std::optional<std::filesystem::path>(aside);
}

}  // namespace store
