#include "session/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace session {

FileLockAttempt FileLock::tryAcquire(const std::filesystem::path& path) {
  FileLockAttempt attempt;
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

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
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
