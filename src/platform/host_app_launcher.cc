#include "platform/host_app_launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

void SpawnHostAppLauncher::launch(std::string_view request) {
  // Everything the children need is made before fork(): after it, in a process that has other
  // threads, only async-signal-safe calls are allowed.
  const std::string program = program_.string();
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
