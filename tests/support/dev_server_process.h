#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// keyrona-devserver as a child process on a free loopback port, its state (CA, certificate,
// request log on stderr in "devserver.log") in `state_dir`. Stopped with SIGTERM when the
// object goes.
class DevServerProcess {
 public:
  // Nothing when it did not start or did not print its base URL in time (`error` says why).
  static std::unique_ptr<DevServerProcess> start(const std::filesystem::path& state_dir,
                                                 const std::vector<std::string>& extra_arguments,
                                                 std::string& error);
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  const std::string& baseUrl() const { return base_url_; }
  // The development CA that signs its certificate (KEYRONA_CA_FILE).
  std::filesystem::path caFile() const { return state_dir_ / "ca.pem"; }

 private:
  DevServerProcess(pid_t pid, int stdout_fd, std::filesystem::path state_dir, std::string base_url)
      : pid_(pid),
        stdout_fd_(stdout_fd),
        state_dir_(std::move(state_dir)),
        base_url_(std::move(base_url)) {}

  pid_t pid_;
  int stdout_fd_;  // kept open, so that the server never writes into a closed pipe
  std::filesystem::path state_dir_;
  std::string base_url_;
};

}  // namespace testing_support
