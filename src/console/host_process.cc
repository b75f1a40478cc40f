/*
 * Starts a child program with posix_spawn, wires pipes to its standard input and output (and, when
 * asked, its standard error), and then owns those descriptors and the child's pid. The child gets
 * this process's environment with the Options entries laid over it. write and closeInput feed the
 * child, the read ends are handed out to callers, and wait reaps the child once and caches its
 * status. The destructor closes stdin, kills and reaps a child that has not been waited for, and
 * then closes the read ends.
 */
#include "console/host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

extern char** environ;

namespace console {
namespace {

// Sets fd to -1 after closing, so a second call, such as closeInput followed by the destructor,
// does nothing.
void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

util::Result<HostProcess> HostProcess::start(const Options& options) {
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the child, apart from those that dup2 places on
  // descriptors 0, 1 and 2.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (options.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    return util::Result<HostProcess>::failure(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  if (options.capture_stderr) {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  }

  // A sorted map merges the inherited environment with Options.environment. A key given in both
  // takes the Options value, and the child gets its entries in key order.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) {
      env[text.substr(0, eq)] = text.substr(eq + 1);
    }
  }
  for (const auto& [key, value] : options.environment) {
    env[key] = value;
  }
  std::vector<std::string> env_text;
  for (const auto& [key, value] : env) {
    env_text.push_back(key + "=" + value);
  }
  std::vector<char*> envp;
  // envp and argv point into env_text and args, so both vectors must stay alive until posix_spawn
  // returns.
  for (auto& text : env_text) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);

  std::vector<std::string> args = {options.program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The child's ends are closed in the parent whether or not the spawn worked; on success only the
  // parent's ends stay open.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (options.capture_stderr) {
    ::close(err_pipe[1]);
  }
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) {
    const std::string error = "cannot start " + options.program + ": " + std::strerror(rc);
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    if (options.capture_stderr) {
      ::close(err_pipe[0]);
    }
    return util::Result<HostProcess>::failure(error);
  }
  // err_pipe[0] is still -1 when stderr is not captured.
  return HostProcess(pid, in_pipe[1], out_pipe[0], err_pipe[0]);
}

// The moved-from object is left with -1 everywhere, so its destructor neither closes nor kills
// anything.
HostProcess::HostProcess(HostProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      status_(other.status_) {}

HostProcess::~HostProcess() {
  closeFd(stdin_fd_);
  // A child with no cached status is killed and reaped here, so no unreaped child is left behind.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  closeFd(stdout_fd_);
  closeFd(stderr_fd_);
}

// Loops because a write may be partial, and retries a write that a signal interrupted.
bool HostProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stdin_fd_ < 0) {
      return false;
    }
    const ssize_t written = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void HostProcess::closeInput() {
  closeFd(stdin_fd_);
}

int HostProcess::wait() {
  if (status_) {
    return *status_;
  }
  int raw = 0;
  // Retries on EINTR; any other failure is cached as status -1.
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) {
      status_ = -1;
      return *status_;
    }
  }
  // Exit code 3 gives 3; death by SIGKILL (signal 9) gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

}  // namespace console
