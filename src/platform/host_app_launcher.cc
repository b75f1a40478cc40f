#include "platform/host_app_launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

std::optional<std::filesystem::path> SpawnHostAppLauncher::executable() const {
  if (::access(program_.c_str(), X_OK) == 0) {
    return program_;
  }
  // Not where it was expected: the program of that name on PATH, as a shell would find it.
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "";
  while (!directories.empty()) {
    const auto end = directories.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(0, end)) / program_.filename();
    if (!directories.substr(0, end).empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    directories = end == std::string_view::npos ? "" : directories.substr(end + 1);
  }
  return std::nullopt;
}

void SpawnHostAppLauncher::launch(std::string_view request) {
  const auto found = executable();
  if (!found) {
    log_.line("Could not start the host application: " + program_.string() + " is not there, nor " +
              program_.filename().string() + " on PATH");
    return;
  }
  // Everything the children need is made before fork(): after it, in a process that has other
  // threads, only async-signal-safe calls are allowed.
  const std::string program = found->string();
  const std::string argument = "--" + std::string(request);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};

  const pid_t child = ::fork();
  if (child < 0) {
    log_.line("Could not start the host application: " + std::string(std::strerror(errno)));
    return;
  }
  if (child == 0) {
    // The child starts the host application as its own child and leaves at once, so the host
    // application is adopted by init and never waits to be reaped by this program.
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      const int null_input = ::open("/dev/null", O_RDONLY);
      if (null_input >= 0) {
        ::dup2(null_input, STDIN_FILENO);
      }
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
      ::closefrom(STDERR_FILENO + 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

std::filesystem::path SpawnHostAppLauncher::hostAppPath(
    const char* configured, const std::filesystem::path& own_executable) {
  if (configured != nullptr && *configured != '\0') {
    return configured;
  }
  return own_executable.parent_path() / "keyrona";
}

}  // namespace platform
