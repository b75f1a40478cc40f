#include "platform/fd_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

void FdFrameSink::writeFrame(std::string_view frame_bytes) {
  if (failed_) {
    return;
  }
  const char* data = frame_bytes.data();
  std::size_t left = frame_bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed_ = true;
      log_.line(std::string("bridge: cannot write to the browser: ") + std::strerror(errno));
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

FdReader::FdReader(int fd, TaskPoster& poster, std::function<void(std::string bytes)> on_bytes,
                   std::function<void()> on_end) {
  thread_ = std::thread([fd, &poster, on_bytes = std::move(on_bytes),
                         on_end = std::move(on_end)]() mutable {
    constexpr std::size_t kReadSize = 256 * 1024;
    std::string buffer(kReadSize, '\0');
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        poster.post(std::move(on_end));
        return;
      }
      poster.post([on_bytes, bytes = buffer.substr(0, static_cast<std::size_t>(got))]() mutable {
        on_bytes(std::move(bytes));
      });
    }
  });
}

FdReader::~FdReader() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace platform
