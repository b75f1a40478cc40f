#include "support/ready_line_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testing_support {
namespace {

constexpr int kStopTimeoutMs = 10'000;

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd fd{pidfd, POLLIN, 0};
    if (::poll(&fd, 1, kStopTimeoutMs) <= 0) {
      ::kill(pid, SIGKILL);
    }
    ::close(pidfd);
  }
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

bool programOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "";
  while (!directories.empty()) {
    const auto end = directories.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(0, end)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    directories = end == std::string_view::npos ? "" : directories.substr(end + 1);
  }
  return false;
}

std::unique_ptr<ReadyLineProcess> ReadyLineProcess::start(const std::vector<std::string>& arguments,
                                                          std::chrono::milliseconds timeout,
                                                          std::string& error) {
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv;
  for (auto& argument : owned) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return nullptr;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (ready[1] == kReadyDescriptor) {
      ::fcntl(kReadyDescriptor, F_SETFD, 0);
    } else {
      ::dup2(ready[1], kReadyDescriptor);  // the copy is not closed on exec
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  if (pid < 0) {
    ::close(ready[0]);
    error = "fork failed";
    return nullptr;
  }

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{ready[0], POLLIN, 0};
    char buffer[256];
    ssize_t got = 0;
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
        (got = ::read(ready[0], buffer, sizeof buffer)) <= 0) {
      break;
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  const auto end = line.find('\n');
  if (end == std::string::npos) {
    ::close(ready[0]);
    stop(pid);
    error = arguments.front() + " did not say it was ready";
    return nullptr;
  }
  return std::unique_ptr<ReadyLineProcess>(
      new ReadyLineProcess(pid, ready[0], line.substr(0, end)));
}

ReadyLineProcess::~ReadyLineProcess() {
  stop(pid_);
  ::close(ready_fd_);
}

}  // namespace testing_support
