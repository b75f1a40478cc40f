#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace testing_support {

// The first line a child writes to `fd`, without its newline; nothing when it wrote none within
// `timeout` or closed the pipe first.
std::optional<std::string> readFirstLine(int fd, std::chrono::milliseconds timeout);

// Ends child `pid` with SIGTERM, then SIGKILL if it has not ended within seconds (a server
// stopped in the instant after it said it was ready may not handle SIGTERM yet), and reaps it.
void stopChild(pid_t pid);

}  // namespace testing_support
