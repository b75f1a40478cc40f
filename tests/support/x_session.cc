/*
 * Starts a private Xvfb and a private dbus-daemon for a test, and reads from each the one line it
 * prints on a pipe once it is ready: the display number, then the bus address. XSession::start
 * brings them up in that order. It gives up with a message naming the process's log when a line
 * does not arrive. The destructor sends both SIGTERM and reaps them, the bus first.
 */
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

// The ready line is written to this descriptor of the child.
constexpr int kReadyFd = 3;
constexpr auto kStartTimeout = std::chrono::seconds(30);

// Starts `argv` with kReadyFd as the write end of a pipe and stderr to `log`; the read end,
// or -1.
pid_t spawnWithReadyPipe(const std::vector<std::string>& argv, const std::filesystem::path& log,
                         int& ready_fd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe is close-on-exec, but the descriptor dup2 creates in the child is not, so only
  // kReadyFd of the pipe survives exec in the child.
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReadyFd);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0]. On failure the pid stays -1, but the read end is still
  // handed back for the caller to close.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent has already closed its write end, so if the child exits or fails before writing, a
  // read on this end sees end of file instead of waiting for the timeout.
  ready_fd = fds[0];
  return pid;
}

// The first line written to `fd`, without its newline; "" when none came in time.
std::string readLine(int fd) {
  // One deadline covers the whole line, so several short writes cannot stretch the wait past
  // kStartTimeout. A timeout, end of file or read error all give "", and anything after the first
  // newline is dropped.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready = {fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return "";
    }
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return "";
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

void stop(pid_t pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    // waitpid is retried only when a signal interrupts it, so the child is reaped before stop
    // returns.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

std::unique_ptr<XSession> XSession::start(const std::filesystem::path& dir, std::string& error) {
  std::filesystem::create_directories(dir);
  std::unique_ptr<XSession> session(new XSession);
  int ready = -1;
  session->xvfb_ = spawnWithReadyPipe({"Xvfb", "-displayfd", std::to_string(kReadyFd), "-screen",
                                       "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                                      dir / "xvfb.log", ready);
  const std::string display = session->xvfb_ > 0 ? readLine(ready) : "";
  ::close(ready);
  if (display.empty()) {
    error = "Xvfb did not start (see " + (dir / "xvfb.log").string() + ")";
    return nullptr;
  }
  // The line holds just the display number, so for example "5" becomes ":5".
  session->display_ = ":" + display;
  session->bus_ = spawnWithReadyPipe({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--print-address=" + std::to_string(kReadyFd)},
                                     dir / "dbus.log", ready);
  session->bus_address_ = session->bus_ > 0 ? readLine(ready) : "";
  ::close(ready);
  if (session->bus_address_.empty()) {
    error = "dbus-daemon did not start (see " + (dir / "dbus.log").string() + ")";
    // Returning nullptr destroys `session`, whose destructor stops the Xvfb already running; stop
    // skips the bus pid of -1 when the spawn failed.
    return nullptr;
  }
  return session;
}

XSession::~XSession() {
  stop(bus_);
  stop(xvfb_);
}

}  // namespace testing_support
