#include "install/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace install {
namespace {

constexpr std::size_t kOutputLimit = 4096;

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

ProgramRun runWithTimeout(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) {
  ProgramRun run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool open = true;
  while (open) {
    pollfd ready = {out[0], POLLIN, 0};
    if (::poll(&ready, 1, millisecondsUntil(deadline)) <= 0) {
      break;  // the time is up (or poll failed): the program is ended below
    }
    char buffer[1024];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      open = false;
    } else if (run.output.size() < kOutputLimit) {
      run.output.append(buffer,
                        std::min(static_cast<std::size_t>(got), kOutputLimit - run.output.size()));
    }
  }
  ::close(out[0]);

  int status = 0;
  pid_t ended = ::waitpid(pid, &status, WNOHANG);
  // Closing its output is usually the program's last act; give it the rest of the time to end.
  while (ended == 0 && millisecondsUntil(deadline) > 0) {
    ::poll(nullptr, 0, 5);
    ended = ::waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.end = ProgramRun::End::timed_out;
    return run;
  }
  if (ended < 0) {
    run.end = ProgramRun::End::killed;
    return run;
  }
  if (WIFEXITED(status)) {
    run.end = ProgramRun::End::exited;
    run.exit_status = WEXITSTATUS(status);
  } else {
    run.end = ProgramRun::End::killed;
  }
  return run;
}

}  // namespace install
