#include "platform/host_app_launcher.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/recording_log.h"
#include "support/report_pipe.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(SpawnHostAppLauncherTest, startsTheHostAppDetachedWithTheRequestAndNoneOfOurDescriptors) {
  testing_support::TempDir dir;
  testing_support::ReportPipe report(dir.path() / "report");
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
                         << report.path().string() << "'\n";
  ASSERT_EQ(::chmod(program.c_str(), 0700), 0);

  testing_support::RecordingLog log;
  SpawnHostAppLauncher launcher(program, log);
  launcher.launch(kLogoutRequest);

  // The only child made was reaped by launch(); the host app belongs to init.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const std::string text = report.read(std::chrono::seconds(10));
  ::close(ours[0]);
  ::close(ours[1]);
  EXPECT_EQ(text, "args: --logout\nstdin: /dev/null\n");
  EXPECT_TRUE(log.lines.empty());
}

// A host app that is not beside the extension is the one on PATH; with none anywhere, the
// launch is logged and nothing starts.
TEST(SpawnHostAppLauncherTest, aMissingHostAppIsLookedForOnPathAndOtherwiseLogged) {
  testing_support::TempDir dir;
  testing_support::ReportPipe report(dir.path() / "report");
  const auto on_path = dir.path() / "bin";
  std::filesystem::create_directory(on_path);
  std::ofstream(on_path / "keyrona")
      << "#!/bin/sh\necho \"on PATH: $*\" > '" << report.path().string() << "'\n";
  ASSERT_EQ(::chmod((on_path / "keyrona").c_str(), 0700), 0);
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved != nullptr ? saved : "";
  ::setenv("PATH", ("/nonexistent:" + on_path.string()).c_str(), 1);

  testing_support::RecordingLog log;
  SpawnHostAppLauncher(dir.path() / "missing" / "keyrona", log).launch(kLogoutRequest);
  EXPECT_EQ(report.read(std::chrono::seconds(10)), "on PATH: --logout\n");

  ::setenv("PATH", "/nonexistent", 1);
  SpawnHostAppLauncher(dir.path() / "missing" / "keyrona", log).launch(kLogoutRequest);
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "nothing was started";
  ASSERT_EQ(log.lines.size(), 1U);
  EXPECT_TRUE(log.lines[0].starts_with("Could not start the host application: ")) << log.lines[0];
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
