/*
 * Creates a FIFO and opens its read end without blocking, then collects whatever writers send
 * until end of file or a quiet timeout.
 */
#include "support/report_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/check.h"

namespace testing_support {

ReportPipe::ReportPipe(std::filesystem::path path) : path_(std::move(path)) {
  KEYRONA_CHECK(::mkfifo(path_.c_str(), 0600) == 0);
  // Without O_NONBLOCK, a read-only open would wait for a writer to appear.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  KEYRONA_CHECK(fd_ >= 0);
}

ReportPipe::~ReportPipe() {
  ::close(fd_);
}

std::string ReportPipe::read(std::chrono::milliseconds timeout) {
  std::string text;
  pollfd ready{fd_, POLLIN, 0};
  // The timeout restarts after each chunk. Once writers close, poll reports a hangup, read returns
  // 0 and the loop ends.
  while (::poll(&ready, 1, static_cast<int>(timeout.count())) > 0) {
    char buffer[256];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace testing_support
