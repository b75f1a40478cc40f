#include "platform/log.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

void StderrLog::line(std::string_view text) {
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer.push_back('\n');
  const char* data = buffer.data();
  std::size_t left = buffer.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // nowhere left to report it
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace platform
