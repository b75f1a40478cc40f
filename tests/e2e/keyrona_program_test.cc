// Runs the real keyrona program against keyrona-devserver, as a user at a terminal would.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "console/host_process.h"
#include "support/dev_server_fixture.h"
#include "util/json.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

class KeyronaProgramTest : public testing_support::DevServerFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer(serverArguments())); }

  console::HostProcess::Options options(std::vector<std::string> arguments) const {
    console::HostProcess::Options options;
    options.program = KEYRONA_PATH;
    options.arguments = std::move(arguments);
    options.environment = {{"KEYRONA_ACCOUNTS_URL", server_->baseUrl()},
                           {"KEYRONA_CA_FILE", server_->caFile().string()},
                           {"KEYRONA_APP_GROUP_DIR", groupDir().string()},
                           // No graphical session: the browser is not started.
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""}};
    options.capture_stderr = true;
    return options;
  }

  ProgramRun keyrona(std::vector<std::string> arguments) {
    auto process = console::HostProcess::start(options(std::move(arguments)));
    EXPECT_TRUE(process) << process.error();
    if (!process) {
      return {};
    }
    process->closeInput();
    return finish(*process);
  }

  // Reads the rest of the program's output and waits for it to end.
  ProgramRun finish(console::HostProcess& process, std::string out_so_far = "") {
    ProgramRun run;
    run.out = std::move(out_so_far);
    pollfd fds[2] = {{process.stdoutFd(), POLLIN, 0}, {process.stderrFd(), POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 30'000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
          char buffer[4096];
          const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
          if (got <= 0) {
            fds[i].fd = -1;
            --open;
          } else {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
          }
        }
      }
    }
    run.status = process.wait();
    allOutput_ += run.out + run.err;
    return run;
  }

  virtual std::vector<std::string> serverArguments() const { return {"--location", "au"}; }

  std::filesystem::path groupDir() const { return temp_.path() / "group"; }

  std::string allOutput_;
};

TEST_F(KeyronaProgramTest, signsInHeadlessShowsTheUserAndSignsOutWithoutShowingAToken) {
  const auto before = keyrona({"status"});
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(before.out, "Not signed in.\n");

  const auto signin = keyrona({"signin", "--headless"});
  EXPECT_EQ(signin.status, 0) << signin.err;
  EXPECT_EQ(signin.out, "Signed in as ada.lovelace@halden.example.\n");

  const auto status = keyrona({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_TRUE(status.out.starts_with("Signed in.\nE-mail: ada.lovelace@halden.example\nName: "))
      << status.out;
  EXPECT_TRUE(status.out.ends_with("\nData centre: au\n")) << status.out;

  std::ifstream file(groupDir() / "signin.json");
  const auto stored = util::parseJson(
      std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(stored.has_value());
  const std::string access_token = (*stored)["access_token"];
  const std::string refresh_token = (*stored)["refresh_token"];

  const auto signout = keyrona({"signout"});
  EXPECT_EQ(signout.status, 0) << signout.err;
  EXPECT_EQ(signout.out, "Signed out.\n");
  EXPECT_EQ(keyrona({"status"}).out, "Not signed in.\n");

  EXPECT_EQ(allOutput_.find(access_token), std::string::npos);
  EXPECT_EQ(allOutput_.find(refresh_token), std::string::npos);
}

// Without --headless and without a graphical session the program prints the address and waits;
// a browser that opens it is sent on to the program's loopback listener.
TEST_F(KeyronaProgramTest, signsInThroughTheBrowserThatOpensThePrintedAddress) {
  auto process = console::HostProcess::start(options({"signin"}));
  ASSERT_TRUE(process) << process.error();
  process->closeInput();
  std::string out;
  while (out.find("/oauth/v2/auth?") == std::string::npos || !out.ends_with("\n")) {
    pollfd fd{process->stdoutFd(), POLLIN, 0};
    char buffer[4096];
    ssize_t got = 0;
    ASSERT_TRUE(::poll(&fd, 1, 30'000) > 0 &&
                (got = ::read(process->stdoutFd(), buffer, sizeof buffer)) > 0)
        << out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(out.starts_with("Open this address in a browser to sign in:\n")) << out;
  const std::string url =
      out.substr(out.find(server_->baseUrl()), out.rfind('\n') - out.find(server_->baseUrl()));

  // The browser: the authorization page answers with a redirect, which it follows.
  auto get = [&](const std::string& address) {
    net::HttpRequest request;
    request.url = address;
    std::optional<net::HttpResponse> response;
    http_->send(std::move(request), [&](net::HttpResponse r) { response = std::move(r); });
    EXPECT_TRUE(loop_.runUntil([&] { return response.has_value(); }, std::chrono::seconds(30)));
    return response.value_or(net::HttpResponse{});
  };
  const auto authorization = get(url);
  ASSERT_EQ(authorization.status, 302);
  const auto location = authorization.header("Location").value_or("");
  EXPECT_TRUE(location.starts_with("http://127.0.0.1:")) << location;
  const auto page = get(location);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("You can close this window"), std::string::npos) << page.body;

  const auto run = finish(*process, out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("Signed in as ada.lovelace@halden.example.\n")) << run.out;
  EXPECT_EQ(keyrona({"status"}).status, 0);
}

// A server that knows another client only.
class KeyronaRefusedSignInTest : public KeyronaProgramTest {
 protected:
  std::vector<std::string> serverArguments() const override {
    return {"--client-id", "9999.SOMEONEELSE"};
  }
};

TEST_F(KeyronaRefusedSignInTest, failsWithTheServersReasonOnStderr) {
  const auto signin = keyrona({"signin", "--headless"});
  EXPECT_EQ(signin.status, 1);
  EXPECT_TRUE(signin.out.empty()) << signin.out;
  EXPECT_NE(signin.err.find("Error opening Sign in page : the accounts server refused the sign-in: "
                            "unauthorized_client (HTTP 400)"),
            std::string::npos)
      << signin.err;
  EXPECT_EQ(keyrona({"status"}).status, 1);
}

TEST_F(KeyronaProgramTest, aMisspelledCommandPrintsTheUsage) {
  const auto run = keyrona({"sign-in"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("usage: keyrona signin [--headless]"), std::string::npos);
}

}  // namespace
