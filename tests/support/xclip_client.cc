/*
 * Runs the xclip program on a given X display to read and set the clipboard for tests. spawnXclip
 * forks and execs xclip with the chosen descriptors as its standard input and output. read
 * collects xclip's output through a pipe under a ten-second deadline. copy feeds text through a
 * pipe and leaves that xclip running, with its pid kept in copies_ until the destructor terminates
 * and reaps it.
 */
#include "support/xclip_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/ready_line_process.h"

namespace testing_support {
namespace {

constexpr auto kReadTimeout = std::chrono::seconds(10);

// Starts xclip with `arguments` on `display`, its standard input from `input_fd` and its
// standard output into `output_fd` (-1: /dev/null). Standard error goes to /dev/null.
pid_t spawnXclip(const std::string& display, std::vector<std::string> arguments, int input_fd,
                 int output_fd) {
  // `arguments` is a copy, so "xclip" can be put first, and the pointers taken from it stay valid
  // until execvp.
  arguments.insert(arguments.begin(), "xclip");
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(input_fd >= 0 ? input_fd : null, STDIN_FILENO);
    ::dup2(output_fd >= 0 ? output_fd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

bool XclipClient::installed() {
  return programOnPath("xclip");
}

XclipClient::~XclipClient() {
  for (const pid_t pid : copies_) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

std::optional<std::string> XclipClient::read(const std::string& target) {
  std::vector<std::string> arguments = {"-o", "-selection", "clipboard"};
  if (!target.empty()) {
    arguments.insert(arguments.end(), {"-t", target});
  }
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  const pid_t pid = spawnXclip(display_, arguments, -1, output[1]);
  ::close(output[1]);
  // The parent's write end is closed first, so the read loop sees end of file once xclip exits;
  // the child has its own copy as standard output.
  if (pid < 0) {
    ::close(output[0]);
    return std::nullopt;
  }
  std::string printed;
  const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
  bool finished = false;
  while (!finished) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{output[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);  // hung: what it printed so far does not count
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got > 0) {
      printed.append(buffer, static_cast<std::size_t>(got));
    }
    // End of file or a read error ends the loop. The output counts only if xclip then exits with
    // status 0, so a process killed on timeout yields nothing.
    finished = got <= 0;
  }
  ::close(output[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return printed;
}

void XclipClient::copy(std::string_view text) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    return;
  }
  // Once its input is closed after the write, xclip reads end of file and keeps serving the
  // clipboard; its pid is recorded so the destructor can end it.
  const pid_t pid = spawnXclip(display_, {"-quiet", "-i", "-selection", "clipboard"}, input[0], -1);
  ::close(input[0]);
  if (pid > 0) {
    copies_.push_back(pid);
    (void)!::write(input[1], text.data(), text.size());
  }
  ::close(input[1]);
}

}  // namespace testing_support
