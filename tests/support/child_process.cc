/*
 * Helpers for the child processes the tests start. readFirstLine reads a pipe under one overall
 * deadline until the first newline, and returns nothing on timeout, poll failure, end of file or
 * read error. stopChild sends SIGTERM, waits up to ten seconds through a pidfd for the process to
 * end, sends SIGKILL if it has not, and always reaps it with waitpid so that no zombie is left.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

constexpr int kStopTimeoutMs = 10'000;

}  // namespace

std::optional<std::string> readFirstLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each poll gets only the time left, so the whole read stays within `timeout` however many
  // chunks come in.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    char buffer[256];
    ssize_t got = 0;
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
        (got = ::read(fd, buffer, sizeof buffer)) <= 0) {
      return std::nullopt;
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  // Bytes read after the first newline are dropped.
  return line.substr(0, line.find('\n'));
}

void stopChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  // A pidfd becomes readable when the process ends; if it cannot be opened the timed wait is
  // skipped, and waitpid blocks until the child ends by itself.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    if (::poll(&ended, 1, kStopTimeoutMs) <= 0) {
      ::kill(pid, SIGKILL);
    }
    ::close(pidfd);
  }
  ::waitpid(pid, nullptr, 0);
}

}  // namespace testing_support
