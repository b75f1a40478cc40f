/*
 * Runs keyrona-devserver as a child process and waits for it to print its base URL. start builds
 * the argument list, forks, and in the child points stdout at a pipe and stderr at the state
 * directory's log before exec. The parent reads the pipe's first line within 30 seconds and
 * accepts only an https URL; otherwise it stops the child and reports where the log is. The object
 * keeps the pid and the pipe's read end, and its destructor stops the server through stopChild.
 */
#include "support/dev_server_process.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);

}  // namespace

std::unique_ptr<DevServerProcess> DevServerProcess::start(
    const std::filesystem::path& state_dir, const std::vector<std::string>& extra_arguments,
    std::string& error) {
  std::filesystem::create_directories(state_dir);
  // Port 0 lets the server pick a free port, which it reports in the URL it prints.
  std::vector<std::string> arguments = {KEYRONA_DEVSERVER_PATH, "--port", "0", "--state-dir",
                                        state_dir.string()};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  // argv points into the strings of `arguments`, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const std::string log_path = (state_dir / "devserver.log").string();

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd server; dup2 gives the new stdout no such
  // flag, so the write end survives only as fd 1.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return nullptr;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that crashes or aborts must not leave its server running.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the log cannot be opened, stderr stays the test's own.
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out[1], STDOUT_FILENO);
    if (log >= 0) {
      ::dup2(log, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    error = "fork failed";
    return nullptr;
  }

  // The first line on stdout is the base URL.
  const auto line = readFirstLine(out[0], kStartTimeout);
  if (!line || !line->starts_with("https://")) {
    ::close(out[0]);
    stopChild(pid);
    error = "keyrona-devserver did not start; see " + log_path;
    return nullptr;
  }
  // The constructor is private, so start is the only way to get an object.
  return std::unique_ptr<DevServerProcess>(new DevServerProcess(pid, out[0], state_dir, *line));
}

DevServerProcess::~DevServerProcess() {
  stopChild(pid_);
  ::close(stdout_fd_);
}

}  // namespace testing_support
