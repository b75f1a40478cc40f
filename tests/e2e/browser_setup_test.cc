// The real programs as a user, a package's scripts and a browser start them: --version, the
// host manifests installed and removed, `keyrona doctor`, and the host refusing an extension
// that is not ours. System-wide folders live under a test's own root (KEYRONA_SYSTEM_ROOT),
// never under /etc.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "keyrona_version.h"
#include "platform/frame_codec.h"
#include "support/fake_machine_folders.h"
#include "util/json.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kOurOrigin[] = "chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/";

struct ProgramOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` to its end with `arguments` and extra `environment` entries; its stdin is
// `input` (a descriptor the child shares), or /dev/null.
ProgramOutcome run(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   int input = -1) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    for (const auto& [name, value] : environment) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramOutcome result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, 60'000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BrowserSetupTest : public ::testing::Test, protected testing_support::FakeMachineFolders {
 protected:
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"HOME", home().string()},
            {"XDG_CONFIG_HOME", ""},
            {"PATH", bin().string() + ":/usr/bin:/bin"},
            {"KEYRONA_SYSTEM_ROOT", root().string()}};
  }
  ProgramOutcome extension(const std::vector<std::string>& arguments, int input = -1) const {
    return run(KEYRONA_EXTENSION_PATH, arguments, environment(), input);
  }
  ProgramOutcome keyrona(const std::vector<std::string>& arguments) const {
    return run(KEYRONA_PATH, arguments, environment());
  }
  // A file holding one frame the browser would send, open for reading at its start.
  int frameFile() const {
    const auto file = top() / "input";
    std::ofstream out(file, std::ios::binary);
    for (const auto& frame :
         platform::frameMessage(R"({"type":"popover.opened"})", /*chunk_id=*/1)) {
      out << frame;
    }
    out.close();
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
};

TEST_F(BrowserSetupTest, everyProgramTellsItsVersion) {
  const std::string version(kKeyronaVersion);
  EXPECT_FALSE(version.empty());
  for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
           {KEYRONA_EXTENSION_PATH, "keyrona-extension"},
           {KEYRONA_PATH, "keyrona"},
           {KEYRONA_CONSOLE_PATH, "keyrona-console"},
           {KEYRONA_DEVSERVER_PATH, "keyrona-devserver"}}) {
    const auto outcome = run(path, {"--version"}, environment());
    EXPECT_EQ(outcome.status, 0) << name << outcome.err;
    EXPECT_EQ(outcome.out, name + " " + version + "\n");
  }
}

TEST_F(BrowserSetupTest, aHostStartedForAnotherExtensionNeitherReadsNorAnswersAFrame) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
           {(home() / ".mozilla/native-messaging-hosts/com.nerova.keyrona.json").string(),
            "evil@example.com"}}) {
    const int input = frameFile();
    ASSERT_GE(input, 0);
    const auto outcome = extension(arguments, input);
    EXPECT_EQ(outcome.status, 1) << arguments.back();
    EXPECT_EQ(outcome.out, "") << "no hello, no answer";
    EXPECT_EQ(outcome.err, "keyrona-extension: started for \"" + arguments.back() +
                               "\", which is not Keyrona's extension: not serving it\n");
    // The frame is still unread: the shared file offset has not moved.
    EXPECT_EQ(::lseek(input, 0, SEEK_CUR), 0);
    ::close(input);
  }
}

TEST_F(BrowserSetupTest, ourExtensionsOriginIsServedAsBefore) {
  const int input = frameFile();
  ASSERT_GE(input, 0);
  const auto outcome = extension({kOurOrigin}, input);
  ::close(input);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_GE(outcome.out.size(), 4u);
  std::uint32_t length = 0;
  std::memcpy(&length, outcome.out.data(), sizeof length);
  const auto hello = util::parseJson(outcome.out.substr(4, length));
  ASSERT_TRUE(hello) << outcome.out;
  EXPECT_EQ((*hello)["type"], "hello");
  EXPECT_EQ((*hello)["version"], std::string(kKeyronaVersion));
}

TEST_F(BrowserSetupTest, installsAndRemovesEveryBrowsersSystemWideManifest) {
  const auto installed = extension({"--install-manifest", "all", "--system"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  const auto chrome = root() / "etc/opt/chrome/native-messaging-hosts/com.nerova.keyrona.json";
  const auto firefox = root() / "usr/lib/mozilla/native-messaging-hosts/com.nerova.keyrona.json";
  EXPECT_NE(installed.err.find("keyrona-extension: Google Chrome: wrote " + chrome.string() + "\n"),
            std::string::npos)
      << installed.err;
  EXPECT_EQ(std::count(installed.err.begin(), installed.err.end(), '\n'), 6) << installed.err;
  const auto manifest = util::parseJson(contents(firefox));
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["path"], fs::canonical(KEYRONA_EXTENSION_PATH).string());
  EXPECT_EQ((*manifest)["allowed_extensions"], util::Json::array({"keyrona@nerova.com"}));
  EXPECT_EQ(installed.out, "");

  const auto removed = extension({"--uninstall-manifest", "all", "--system"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_NE(removed.err.find("keyrona-extension: Firefox: removed " + firefox.string() + "\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(root()));

  // A wrong command line, and a folder that cannot be made.
  const auto wrong = extension({"--install-manifest", "safari"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("usage: keyrona-extension --install-manifest BROWSER|all"),
            std::string::npos);
  std::ofstream(root() / "etc") << "in the way";
  const auto blocked = extension({"--install-manifest", "chromium", "--system"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("keyrona-extension: Chromium: cannot create"), std::string::npos)
      << blocked.err;
}

TEST_F(BrowserSetupTest, doctorFindsTheBrowserReadyOnlyOnceTheHostIsInstalled) {
  std::ofstream(bin() / "chromium") << "#!/bin/sh\n";
  fs::permissions(bin() / "chromium", fs::perms(0755));

  const auto before = keyrona({"doctor"});
  EXPECT_EQ(before.status, 1) << before.err;
  const auto user_folder = home() / ".config/chromium";
  EXPECT_NE(
      before.out.find("Chromium: not ready: no manifest at " +
                      (user_folder / "NativeMessagingHosts/com.nerova.keyrona.json").string()),
      std::string::npos)
      << before.out;
  // Tests run as root: the fix names the user's folder, so it does not write system-wide.
  const std::string fix_line = "  fix:      " + fs::canonical(KEYRONA_EXTENSION_PATH).string() +
                               " --install-manifest chromium" +
                               (::geteuid() == 0 ? " --user-data-dir " + user_folder.string() : "");
  EXPECT_NE(before.out.find(fix_line + "\n"), std::string::npos) << before.out;

  // The fix, as printed, makes it ready.
  const auto fixed =
      extension({"--install-manifest", "chromium", "--user-data-dir", user_folder.string()});
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  const auto after = keyrona({"doctor", "--json"});
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  const auto report = util::parseJson(after.out);
  ASSERT_TRUE(report) << after.out;
  EXPECT_EQ((*report)["ready"], true);
  EXPECT_EQ((*report)["browsers"][0]["hostVersion"],
            "keyrona-extension " + std::string(kKeyronaVersion));
  EXPECT_EQ(keyrona({"doctor", "--yaml"}).status, 2);
}

}  // namespace
