#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace console {

// A child program with pipes to its stdin and from its stdout (and, when asked, its stderr).
// Not thread-safe by itself: one thread writes, others read their own descriptors.
class HostProcess {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> arguments;
    // Extra environment entries on top of this process's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // When false the child's stderr is this process's stderr.
    bool capture_stderr = false;
  };

  // Starts the program; fails with the reason when the pipes cannot be made or the program
  // cannot be started.
  static util::Result<HostProcess> start(const Options& options);

  HostProcess(HostProcess&& other) noexcept;
  HostProcess& operator=(HostProcess&&) = delete;
  HostProcess(const HostProcess&) = delete;
  ~HostProcess();

  // Writes all of `bytes` to the child's stdin; false once the child stopped reading.
  bool write(std::string_view bytes);
  // Closes the child's stdin: the child sees end of input.
  void closeInput();
  int stdoutFd() const { return stdout_fd_; }
  int stderrFd() const { return stderr_fd_; }
  // Waits for the child to end; its exit status, or 128 + signal number.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  HostProcess(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd)
      : pid_(pid), stdin_fd_(stdin_fd), stdout_fd_(stdout_fd), stderr_fd_(stderr_fd) {}

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::optional<int> status_;
};

}  // namespace console
