#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace session {

// An exclusive advisory lock (flock) on a lock file, held until the object is destroyed. Two
// holders conflict even inside one process, since each opens the file anew. Taking it never
// blocks: a caller that finds it busy tries again later.
struct FileLockAttempt;

class FileLock {
 public:
  // Creates `path` (0600) when it is missing; its directory must exist.
  static FileLockAttempt tryAcquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct FileLockAttempt {
  std::optional<FileLock> lock;
  bool busy = false;  // someone else holds it
  std::string error;  // set when the file could not be opened or locked at all
};

}  // namespace session
