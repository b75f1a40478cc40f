/*
 * Starts a background program and waits for its readiness line. start forks, points the child's
 * standard streams at /dev/null and hands it the write end of a pipe as descriptor 3. It then
 * reads the first line from the read end within the timeout. The returned object owns the child
 * and the read end; its destructor stops the child and then closes the pipe.
 */
#include "support/ready_line_process.h"

#include "support/child_process.h"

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
namespace {}  // namespace

// Splits PATH on ':' and tests each directory joined with the name for execute permission. An
// unset PATH gives false; an empty entry yields the bare name, checked against the current
// directory.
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
  // argv needs mutable char pointers, so the arguments are copied into strings this function owns;
  // they outlive execvp.
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv;
  for (auto& argument : owned) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int ready[2];
  // O_CLOEXEC keeps both ends out of the executed program; only the descriptor-3 copy made in the
  // child survives exec.
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return nullptr;
  }
  const pid_t pid = ::fork();
  // Runs only in the child: it asks for SIGTERM when the parent dies, so a crashed test leaves no
  // program behind.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // If the pipe already landed on descriptor 3, dup2 would do nothing and leave close-on-exec
    // set, so the flag is cleared instead.
    if (ready[1] == kReadyDescriptor) {
      ::fcntl(kReadyDescriptor, F_SETFD, 0);
    } else {
      ::dup2(ready[1], kReadyDescriptor);  // the copy is not closed on exec
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  // The parent's write end is already closed, so once the child exits or closes descriptor 3 the
  // reader sees end of file.
  if (pid < 0) {
    ::close(ready[0]);
    error = "fork failed";
    return nullptr;
  }

  // On no line, the child is stopped and the read end closed before reporting the program's name
  // in error.
  const auto line = readFirstLine(ready[0], timeout);
  if (!line) {
    ::close(ready[0]);
    stopChild(pid);
    error = arguments.front() + " did not say it was ready";
    return nullptr;
  }
  return std::unique_ptr<ReadyLineProcess>(new ReadyLineProcess(pid, ready[0], *line));
}

ReadyLineProcess::~ReadyLineProcess() {
  stopChild(pid_);
  ::close(ready_fd_);
}

}  // namespace testing_support
