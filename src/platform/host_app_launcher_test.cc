#include "platform/host_app_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(SpawnHostAppLauncherTest, startsTheHostAppDetachedWithTheRequestAndNoneOfOurDescriptors) {
  testing_support::TempDir dir;
  const auto fifo = dir.path() / "report";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A descriptor of ours without close-on-exec, as the browser bridge's output is.
  int ours[2];
  ASSERT_EQ(::pipe(ours), 0);
  const auto program = dir.path() / "keyrona";
  std::ofstream(program) << "#!/bin/sh\n"
                            "{ echo \"args: $*\"\n"
                            "  echo \"stdin: $(readlink /proc/$$/fd/0)\"\n"
                            "  [ -e /proc/$$/fd/"
                         << ours[1]
                         << " ] && echo leaked\n"
                            "} > '"
                         << fifo.string() << "'\n";
  ASSERT_EQ(::chmod(program.c_str(), 0700), 0);

  testing_support::RecordingLog log;
  SpawnHostAppLauncher launcher(program, log);
  const int report = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(report, 0);
  launcher.launch(kLogoutRequest);

  // The only child made was reaped by launch(); the host app belongs to init.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  std::string text;
  pollfd ready{report, POLLIN, 0};
  while (::poll(&ready, 1, 10'000) > 0) {
    char buffer[256];
    const ssize_t got = ::read(report, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report);
  ::close(ours[0]);
  ::close(ours[1]);
  EXPECT_EQ(text, "args: --logout\nstdin: /dev/null\n");
  EXPECT_TRUE(log.lines.empty());
}

TEST(SpawnHostAppLauncherTest, theHostAppIsConfiguredOrBesideTheExtension) {
  const std::filesystem::path self = "/opt/keyrona/bin/keyrona-extension";
  EXPECT_EQ(SpawnHostAppLauncher::hostAppPath("/usr/local/bin/keyrona-gtk", self),
            "/usr/local/bin/keyrona-gtk");
  EXPECT_EQ(SpawnHostAppLauncher::hostAppPath("", self), "/opt/keyrona/bin/keyrona");
  EXPECT_EQ(SpawnHostAppLauncher::hostAppPath(nullptr, self), "/opt/keyrona/bin/keyrona");
}

}  // namespace
}  // namespace platform
