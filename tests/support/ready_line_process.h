#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Whether `program` is an executable file in one of $PATH's directories.
bool programOnPath(std::string_view program);

// A program the test runs in the background that says it is ready by writing one line to the
// pipe it gets as descriptor 3 (as `Xvfb -displayfd 3` and `dbus-daemon --print-address=3`
// do). Its standard output and error go to /dev/null. Stopped with SIGTERM (SIGKILL if it
// does not end within seconds) when the object goes, and also when the test process dies.
class ReadyLineProcess {
 public:
  static constexpr int kReadyDescriptor = 3;

  // `arguments[0]` is looked up on $PATH. Nothing when the program did not start or wrote no
  // line within `timeout` (`error` says which).
  static std::unique_ptr<ReadyLineProcess> start(const std::vector<std::string>& arguments,
                                                 std::chrono::milliseconds timeout,
                                                 std::string& error);
  ~ReadyLineProcess();
  ReadyLineProcess(const ReadyLineProcess&) = delete;
  ReadyLineProcess& operator=(const ReadyLineProcess&) = delete;

  // The line, without its newline.
  const std::string& readyLine() const { return ready_line_; }

 private:
  ReadyLineProcess(pid_t pid, int ready_fd, std::string ready_line)
      : pid_(pid), ready_fd_(ready_fd), ready_line_(std::move(ready_line)) {}

  pid_t pid_;
  int ready_fd_;  // kept open, so that a later write of the program finds a reader
  std::string ready_line_;
};

}  // namespace testing_support
