#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace platform {

// The request with which the extension hands a signed-out user over to the host application.
inline constexpr std::string_view kLogoutRequest = "logout";

// Starts the host application with one request for it, as the extension hands sign-out over to
// it. The launch is not waited for and its outcome is not reported: a host application that
// is missing or fails to start changes nothing here.
class HostAppLauncher {
 public:
  virtual ~HostAppLauncher() = default;
  // Starts the host application with the request `request` ("logout").
  virtual void launch(std::string_view request) = 0;
};

// Runs `program --REQUEST` as a process of its own: detached (it outlives this one and is
// never a zombie of it), with standard input from /dev/null, standard output and error on
// this program's standard error, and no other descriptor of ours, so that the browser bridge
// stays this program's alone.
class SpawnHostAppLauncher final : public HostAppLauncher {
 public:
  SpawnHostAppLauncher(std::filesystem::path program, Log& log)
      : program_(std::move(program)), log_(log) {}

  void launch(std::string_view request) override;

  // KEYRONA_HOST_APP when set and not empty, else "keyrona" beside `own_executable`. A program
  // that is not there is looked for by its name on PATH when it is launched.
  static std::filesystem::path hostAppPath(const char* configured,
                                           const std::filesystem::path& own_executable);

 private:
  // The program to run: `program_`, or its name found on PATH; nothing when neither exists.
  std::optional<std::filesystem::path> executable() const;

  std::filesystem::path program_;
  Log& log_;
};

}  // namespace platform
