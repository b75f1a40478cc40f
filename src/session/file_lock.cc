/*
 * Takes an exclusive, non-blocking flock on a lock file and wraps the descriptor in a move-only
 * FileLock that releases it when destroyed. tryAcquire makes one attempt and reports a lock, busy,
 * or an error text. Wait repeats tryAcquire on a single-shot timer until it gets the lock, meets a
 * failure other than busy, or runs out of tries, and then hands the last attempt to its callback.
 */
#include "session/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace session {

FileLockAttempt FileLock::tryAcquire(const std::filesystem::path& path) {
  FileLockAttempt attempt;
  // O_NOFOLLOW makes the open fail when the path is a symbolic link, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    attempt.error = "cannot open the lock file: " + std::string(std::strerror(errno));
    return attempt;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      attempt.busy = true;
    } else {
      attempt.error = "cannot lock the lock file: " + std::string(std::strerror(error));
    }
    return attempt;
  }
  attempt.lock = FileLock(fd);
  return attempt;
}

std::unique_ptr<FileLock::Wait> FileLock::waitFor(std::filesystem::path path,
                                                  platform::TimerMaker& timers, Retry retry,
                                                  WaitDone done) {
  return std::make_unique<Wait>(std::move(path), timers.create(), retry, std::move(done));
}

FileLock::Wait::Wait(std::filesystem::path path, std::unique_ptr<platform::Timer> timer,
                     Retry retry, WaitDone done)
    : path_(std::move(path)),
      timer_(std::move(timer)),
      retry_(retry),
      attempts_left_(retry.attempts),
      done_(std::move(done)) {}

void FileLock::Wait::attempt() {
  auto tried = tryAcquire(path_);
  // attempts_left_ counts this try too. With attempts 3, the first busy try leaves 2 and the
  // second leaves 1, and both retry; the third leaves 0 and reports busy. A lock or an error ends
  // the wait at once.
  if (!tried.lock && tried.busy && --attempts_left_ > 0) {
    // The timer belongs to this wait: once the wait is gone the callback cannot run.
    timer_->startSingleShot(retry_.interval, [this] { attempt(); });
    return;
  }
  // `done` may destroy this wait: nothing here is touched after it runs.
  auto done = std::move(done_);
  done(std::move(tried));
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The held descriptor is closed first, which releases its lock, before the other's is taken
    // over.
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the last descriptor releases the lock
  }
}

}  // namespace session
