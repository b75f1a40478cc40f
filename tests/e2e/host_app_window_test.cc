// The host app's window as a person sees it: a real window on a virtual display with a private
// session bus, signing in to keyrona-devserver's sign-in form. Each state is saved as a
// screenshot in the build directory (screenshots/).

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/host_process.h"
#include "net/curl_http_client.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "support/dev_server_admin.h"
#include "support/dev_server_process.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace {

using namespace std::chrono_literals;

// The seeded user of keyrona-devserver.
constexpr char kUser[] = "ada.lovelace@halden.example";
// Generous: the first start of WebKit's processes under the sanitizers is slow.
constexpr auto kDeadline = 120s;

// The program `name` on the search path, or `name` itself.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const auto folder = folders.substr(0, folders.find(':'));
    folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
    const auto candidate = std::filesystem::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return name;
}

// Reads a program's output as it comes and waits for lines, each after the last one found.
class OutputWatch {
 public:
  explicit OutputWatch(int fd) : fd_(fd) {}

  bool waitFor(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (true) {
      if (const auto at = text_.find(text, cursor_); at != std::string::npos) {
        cursor_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready = {fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const std::string& text() const { return text_; }

 private:
  int fd_;
  std::string text_;
  std::size_t cursor_ = 0;
};

class HostAppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = testing_support::XSession::start(temp_.path() / "x", error);
    ASSERT_TRUE(x_) << error;
    server_ = testing_support::DevServerProcess::start(temp_.path() / "devserver",
                                                       {"--sign-in-form"}, error);
    ASSERT_TRUE(server_) << error;
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(KEYRONA_SCREENSHOT_DIR);
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }
  std::filesystem::path signInFile() const { return temp_.path() / "group" / "signin.json"; }

  console::HostProcess::Options options(std::string program, std::vector<std::string> arguments,
                                        std::string bus_address = "") const {
    console::HostProcess::Options options;
    options.program = program.starts_with("/") ? std::move(program) : onPath(program);
    options.arguments = std::move(arguments);
    options.environment = {
        {"DISPLAY", x_->display()},
        {"WAYLAND_DISPLAY", ""},
        {"DBUS_SESSION_BUS_ADDRESS", bus_address.empty() ? x_->busAddress() : bus_address},
        {"HOME", home().string()},
        {"XDG_CONFIG_HOME", (home() / ".config").string()},
        {"XDG_DATA_HOME", (home() / ".local/share").string()},
        {"XDG_CACHE_HOME", (home() / ".cache").string()},
        {"XDG_RUNTIME_DIR", ""},
        {"GTK_A11Y", "none"},
        {"NO_AT_BRIDGE", "1"},
        {"KEYRONA_ACCOUNTS_URL", server_->baseUrl()},
        {"KEYRONA_CA_FILE", server_->caFile().string()},
        {"KEYRONA_APP_GROUP_DIR", (temp_.path() / "group").string()},
        // The browsers the instructions page reports are the test's own.
        {"PATH", (temp_.path() / "bin").string() + ":/usr/bin:/bin"},
        {"KEYRONA_SYSTEM_ROOT", (temp_.path() / "root").string()}};
    options.capture_stderr = true;
    return options;
  }

  enum class Output { stderr_text, stdout_text };

  // Runs a program to its end; its exit status. `out` gets its stderr, or its stdout.
  int run(std::string program, std::vector<std::string> arguments, std::string* out = nullptr,
          Output which = Output::stderr_text) {
    auto process = console::HostProcess::start(options(std::move(program), std::move(arguments)));
    EXPECT_TRUE(process) << process.error();
    if (!process) {
      return -1;
    }
    process->closeInput();
    // Reads until the program closes the output; the other one is drained alike.
    OutputWatch watch(which == Output::stdout_text ? process->stdoutFd() : process->stderrFd());
    watch.waitFor("\n(never written)");
    if (out != nullptr) {
      *out = watch.text();
    }
    return process->wait();
  }

  int keyrona(std::vector<std::string> arguments) {
    return run(KEYRONA_PATH, std::move(arguments));
  }

  void startWindow(std::string bus_address = "") {
    auto started = console::HostProcess::start(options(KEYRONA_PATH, {}, std::move(bus_address)));
    ASSERT_TRUE(started) << started.error();
    window_.emplace(std::move(*started));
    window_->closeInput();
    log_.emplace(window_->stderrFd());
  }

  // Saves the screen once it shows a new state: a picture that differs from the last state's,
  // is not an empty window, and is the same on two captures in a row (so no page is half
  // drawn, and the spinning loading page never counts).
  void screenshot(const std::string& name) {
    const auto file = std::filesystem::path(KEYRONA_SCREENSHOT_DIR) / (name + ".png");
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::string previous;
    while (std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(run("import", {"-window", "root", file.string()}), 0);
      std::string out;
      ASSERT_EQ(run("identify", {"-format", "%k %#", file.string()}, &out, Output::stdout_text), 0);
      const auto colours = std::stoi(out);
      const auto signature = out.substr(out.find(' ') + 1);
      if (colours > 16 && signature != last_state_ && signature == previous) {
        last_state_ = signature;
        return;
      }
      previous = signature;
    }
    ADD_FAILURE() << "the screen did not settle on a new state for " << name;
  }

  // What a person does on the sign-in form: clicks into the User field (in the middle of the
  // window, where the form is centred), types the user and presses Enter (Approve).
  void approveAs(const std::string& user) {
    EXPECT_EQ(run("xdotool", {"mousemove", "--sync", "480", "354", "click", "1"}), 0);
    EXPECT_EQ(run("xdotool", {"type", "--delay", "5", user}), 0);
    EXPECT_EQ(run("xdotool", {"key", "Return"}), 0);
  }

  // The X windows called "Keyrona" that can be seen, one per line.
  std::string visibleWindows() {
    std::string listed;
    EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--name", "^Keyrona$"}, &listed,
                  Output::stdout_text),
              0);
    return listed;
  }

  // What the server was asked, for failure messages: "METHOD endpoint status" per line.
  std::string serverRequests() {
    platform::MainLoop loop;
    platform::StderrLog log;
    net::CurlHttpClient http(loop, log, {.extra_ca_file = server_->caFile().string()});
    testing_support::DevServerAdmin admin(loop, http, server_->baseUrl());
    run("import", {"-window", "root",
                   (std::filesystem::path(KEYRONA_SCREENSHOT_DIR) / "failure.png").string()});
    std::string lines = "requests:\n";
    for (const auto& request : admin.requests()) {
      lines += request.value("method", "") + " " + request.value("endpoint", "") + " " +
               std::to_string(request.value("status", 0)) + "\n";
    }
    return lines;
  }

  int revocations() {
    platform::MainLoop loop;
    platform::StderrLog log;
    net::CurlHttpClient http(loop, log, {.extra_ca_file = server_->caFile().string()});
    testing_support::DevServerAdmin admin(loop, http, server_->baseUrl());
    return static_cast<int>(admin.requestsTo("oauth_revoke").size());
  }

  std::string signInPageShown() const {
    return "Page shown : " + server_->baseUrl() + "/oauth/v2/auth";
  }

  testing_support::TempDir temp_;
  std::unique_ptr<testing_support::XSession> x_;
  std::unique_ptr<testing_support::DevServerProcess> server_;
  std::optional<console::HostProcess> window_;
  std::optional<OutputWatch> log_;
  std::string last_state_;  // the picture signature of the last screenshot
};

TEST_F(HostAppWindowTest, signInLogoutAndSignOutInTheWindow) {
  startWindow();
  ASSERT_TRUE(log_->waitFor("\n\n applicationDidFinishLaunching :  false\n")) << log_->text();
  ASSERT_TRUE(log_->waitFor("\n\n Loading sign in page\n")) << log_->text();
  ASSERT_TRUE(log_->waitFor(signInPageShown())) << log_->text();
  screenshot("1-signed-out-sign-in-page");
  EXPECT_FALSE(std::filesystem::exists(signInFile()));

  approveAs(kUser);
  ASSERT_TRUE(log_->waitFor("Page shown : KvInstructions.html"))
      << log_->text() << serverRequests();
  screenshot("2-signed-in-instructions-page");
  // The extension sees the sign-in at once: it is in the shared file.
  EXPECT_TRUE(std::filesystem::exists(signInFile()));

  // A second start brings the one window forward and ends.
  EXPECT_EQ(keyrona({}), 0);
  ASSERT_TRUE(log_->waitFor("\n\n applicationShouldHandleReopen :  true\n")) << log_->text();
  const std::string windows = visibleWindows();
  EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;

  // The extension's hand-over reaches the running window.
  EXPECT_EQ(keyrona({"--logout"}), 0);
  ASSERT_TRUE(log_->waitFor("\n\n Loading sign in page\n")) << log_->text();
  ASSERT_TRUE(log_->waitFor(signInPageShown())) << log_->text();
  screenshot("3-after-logout-sign-in-page");
  EXPECT_FALSE(std::filesystem::exists(signInFile()));
  EXPECT_EQ(revocations(), 1);

  // Signed in again, "Sign out" on the instructions page does the same.
  approveAs(kUser);
  ASSERT_TRUE(log_->waitFor("Page shown : KvInstructions.html"))
      << log_->text() << serverRequests();
  EXPECT_TRUE(std::filesystem::exists(signInFile()));
  // The last button on the page: Sign out.
  EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--name", "^Keyrona$", "windowfocus",
                            "--sync", "key", "shift+Tab", "Return"}),
            0);
  ASSERT_TRUE(log_->waitFor("\n\n Loading sign in page\n")) << log_->text();
  ASSERT_TRUE(log_->waitFor(signInPageShown())) << log_->text();
  screenshot("4-after-signout-sign-in-page");
  EXPECT_FALSE(std::filesystem::exists(signInFile()));
  EXPECT_EQ(revocations(), 2);
  for (const std::string_view error :
       {"Error opening Sign in page", "Error revoking access token"}) {
    EXPECT_EQ(log_->text().find(error), std::string::npos) << log_->text();
  }
}

TEST_F(HostAppWindowTest, aSignedInStartShowsTheInstructionsPageWithTheDoctorsReport) {
  // Chromium with Keyrona's host installed, Firefox without, and Brave as a Flatpak.
  const auto bin = temp_.path() / "bin";
  std::filesystem::create_directories(bin);
  for (const auto* browser : {"chromium", "firefox"}) {
    std::ofstream(bin / browser) << "#!/bin/sh\n";
    std::filesystem::permissions(bin / browser, std::filesystem::perms(0755));
  }
  std::filesystem::create_directories(home() / ".var/app/com.brave.Browser");
  const auto host = std::filesystem::path(KEYRONA_PATH).parent_path() / "keyrona-extension";
  ASSERT_EQ(run(host.string(), {"--install-manifest", "chromium", "--user-data-dir",
                                (home() / ".config/chromium").string()}),
            0);

  ASSERT_EQ(keyrona({"signin", "--headless"}), 0);
  startWindow();
  ASSERT_TRUE(log_->waitFor("\n\n applicationDidFinishLaunching :  true\n")) << log_->text();
  ASSERT_TRUE(log_->waitFor("Page shown : KvInstructions.html"))
      << log_->text() << serverRequests();
  EXPECT_EQ(log_->text().find("Loading sign in page"), std::string::npos);
  screenshot("5-instructions-page-doctor-report");
}

TEST_F(HostAppWindowTest, withoutASessionBusTheWindowStillOpens) {
  startWindow("unix:path=" + (temp_.path() / "no-bus").string());
  ASSERT_TRUE(log_->waitFor(signInPageShown())) << log_->text() << serverRequests();
}

}  // namespace
