#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/timer.h"

namespace session {

// An exclusive advisory lock (flock) on a lock file, held until the object is destroyed. Two
// holders conflict even inside one process, since each opens the file anew. Taking it never
// blocks: a caller that finds it busy tries again later.
struct FileLockAttempt;

class FileLock {
 public:
  // Creates `path` (0600) when it is missing; its directory must exist.
  static FileLockAttempt tryAcquire(const std::filesystem::path& path);

  // How long a holder that finds the lock busy keeps trying.
  struct Retry {
    std::chrono::milliseconds interval;
    int attempts = 1;
  };
  // A wait for the lock on `path` that does not block the main loop: once started it tries at
  // once, then every `retry.interval` while another holder has it, up to `retry.attempts`
  // tries in all. `done` gets the last attempt: the lock, still busy, or the error that kept
  // the file from being locked at all. Destroying the wait before then means `done` never
  // runs; `done` may destroy it.
  class Wait;
  using WaitDone = std::function<void(FileLockAttempt)>;
  static std::unique_ptr<Wait> waitFor(std::filesystem::path path, platform::TimerMaker& timers,
                                       Retry retry, WaitDone done);

  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class FileLock::Wait {
 public:
  Wait(std::filesystem::path path, std::unique_ptr<platform::Timer> timer, Retry retry,
       WaitDone done);
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  void start() { attempt(); }

 private:
  void attempt();

  std::filesystem::path path_;
  std::unique_ptr<platform::Timer> timer_;
  Retry retry_;
  int attempts_left_;
  WaitDone done_;
};

struct FileLockAttempt {
  std::optional<FileLock> lock;
  bool busy = false;  // someone else holds it
  std::string error;  // set when the file could not be opened or locked at all
};

}  // namespace session
