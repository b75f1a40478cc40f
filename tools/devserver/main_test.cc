#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <regex>

#include "devserver/test_server.h"
#include "util/check.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;
using Deadline = std::chrono::steady_clock::time_point;

Deadline in(std::chrono::milliseconds duration) {
  return std::chrono::steady_clock::now() + duration;
}

// keyrona-devserver run as a child process, with its stdout and stderr read line by line.
// Reads wait on poll(2) until a deadline; the child is killed and reaped if a test ends early.
class DevServerProcess {
 public:
  explicit DevServerProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    KEYRONA_CHECK(pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0);
    pid_ = fork();
    KEYRONA_CHECK(pid_ >= 0);
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(KEYRONA_DEVSERVER_BINARY));
      for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    streams_[0].fd = out[0];
    streams_[1].fd = err[0];
  }

  ~DevServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (auto& stream : streams_) {
      close(stream.fd);
    }
  }

  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  pid_t pid() const { return pid_; }

  std::optional<std::string> stdoutLine(Deadline deadline) { return line(streams_[0], deadline); }
  std::optional<std::string> stderrLine(Deadline deadline) { return line(streams_[1], deadline); }

  // Waits for the child to close stdout (it has exited) and returns its exit status.
  std::optional<int> exitStatus(Deadline deadline) {
    while (line(streams_[0], deadline)) {
    }
    if (!streams_[0].closed) {
      return std::nullopt;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  struct Stream {
    int fd = -1;
    std::string buffer;
    bool closed = false;
  };

  static std::optional<std::string> line(Stream& stream, Deadline deadline) {
    while (true) {
      if (const auto newline = stream.buffer.find('\n'); newline != std::string::npos) {
        std::string text = stream.buffer.substr(0, newline);
        stream.buffer.erase(0, newline + 1);
        return text;
      }
      if (stream.closed) {
        return std::nullopt;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return std::nullopt;
      }
      pollfd ready{stream.fd, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      std::array<char, 4096> chunk{};
      const ssize_t n = read(stream.fd, chunk.data(), chunk.size());
      if (n <= 0) {
        stream.closed = true;
      } else {
        stream.buffer.append(chunk.data(), static_cast<std::size_t>(n));
      }
    }
  }

  pid_t pid_ = -1;
  std::array<Stream, 2> streams_;
};

std::unique_ptr<httplib::SSLClient> clientFor(const std::string& base_url,
                                              const std::filesystem::path& ca) {
  const int port = std::stoi(base_url.substr(base_url.rfind(':') + 1));
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
  client->set_ca_cert_path(ca.string());
  client->enable_server_certificate_verification(true);
  client->set_read_timeout(120s);
  return client;
}

// Peak resident memory of process `pid` in bytes.
std::size_t peakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stoull(line.substr(6)) * 1024;
    }
  }
  return 0;
}

TEST(DevServerProgramTest, printsTheBaseUrlFirstAndOneLogLinePerRequest) {
  ScratchDirectory state;
  DevServerProcess server({"--port", "0", "--state-dir", state.path.string()});
  const auto url = server.stdoutLine(in(60s));
  ASSERT_TRUE(url);
  EXPECT_TRUE(std::regex_match(*url, std::regex(R"(https://127\.0\.0\.1:[0-9]+)"))) << *url;

  auto client = clientFor(*url, state.path / "ca.pem");
  EXPECT_EQ(client->Get("/api/rest/json/v1/user/orgkey")->status, 401);
  std::vector<std::string> lines;
  for (auto line = server.stderrLine(in(30s)); line; line = server.stderrLine(in(30s))) {
    lines.push_back(*line);
    if (*line == "devserver: GET /api/rest/json/v1/user/orgkey 401") {
      break;
    }
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "devserver: GET /api/rest/json/v1/user/orgkey 401");
  EXPECT_EQ(lines.front(), "devserver: CA certificate " + (state.path / "ca.pem").string());

  kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.exitStatus(in(30s)), 0);
}

TEST(DevServerProgramTest, aBusyPortIsAnError) {
  ScratchDirectory state;
  DevServerProcess first({"--port", "0", "--state-dir", state.path.string()});
  const auto url = first.stdoutLine(in(60s));
  ASSERT_TRUE(url);
  const std::string port = url->substr(url->rfind(':') + 1);
  DevServerProcess second({"--port", port, "--state-dir", state.path.string()});
  EXPECT_EQ(second.stderrLine(in(60s)), "devserver: cannot listen on 127.0.0.1:" + port);
  EXPECT_EQ(second.exitStatus(in(30s)), 1);
}

TEST(DevServerProgramTest, printCaPathCreatesTheCaAndExits) {
  ScratchDirectory state;
  DevServerProcess server({"--print-ca-path", "--state-dir", (state.path / "s").string()});
  EXPECT_EQ(server.stdoutLine(in(30s)), (state.path / "s" / "ca.pem").string());
  EXPECT_EQ(server.exitStatus(in(30s)), 0);
  EXPECT_TRUE(std::filesystem::exists(state.path / "s" / "server.pem"));
}

TEST(DevServerProgramTest, badCommandLinesExitWithAMessage) {
  ScratchDirectory state;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--port", "http"}, 2, "devserver: invalid --port http"},
      {{"--fault", "GET_LOGIN=melt"}, 2, "devserver: invalid --fault GET_LOGIN=melt"},
      {{"--synthetic"}, 2, "devserver: --synthetic needs a value"},
      {{"--verbose"}, 2, "devserver: unknown option --verbose"},
      {{"--state-dir", state.path.string(), "--seed-file", "/nonexistent/seed.json"},
       1,
       "devserver: cannot read /nonexistent/seed.json"},
  };
  for (const auto& c : cases) {
    DevServerProcess server(c.args);
    EXPECT_EQ(server.stderrLine(in(30s)), c.message) << c.args[0];
    EXPECT_EQ(server.exitStatus(in(30s)), c.status) << c.args[0];
  }
}

// The benchmarks load vaults of this size: the reply is one body of some 100 MB, which the
// server streams instead of building, so its memory stays far below the limit.
TEST(DevServerProgramTest, servesAHundredThousandSecretsInOneReplyUnderOneGibibyte) {
  constexpr std::size_t kSecrets = 100'000;
  constexpr std::size_t kMemoryLimit = std::size_t{1} << 30;
  ScratchDirectory state;
  DevServerProcess server({"--port", "0", "--state-dir", state.path.string(), "--synthetic",
                           std::to_string(kSecrets), "--seed", "3"});
  const auto url = server.stdoutLine(in(300s));
  ASSERT_TRUE(url);
  auto client = clientFor(*url, state.path / "ca.pem");
  const Tokens tokens = signIn(*client);

  const std::string marker = "{\"SECRETID\":";
  std::size_t bytes = 0;
  std::size_t secrets = 0;
  std::string head;
  std::string carry;  // the end of the last chunk, for a marker split across chunks
  auto reply = client->Get(
      "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1",
      {{"Authorization", "Nerova-oauthtoken " + tokens.access}},
      [&](const char* data, std::size_t size) {
        bytes += size;
        if (head.size() < 64) {
          head.append(data, std::min(size, 64 - head.size()));
        }
        std::string window = carry + std::string(data, size);
        for (auto at = window.find(marker); at != std::string::npos;
             at = window.find(marker, at + 1)) {
          ++secrets;
        }
        carry = window.substr(window.size() - std::min(window.size(), marker.size() - 1));
        return true;
      });
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(secrets, kSecrets);
  EXPECT_EQ(
      head.rfind("{\"operation\":{\"name\":\"OPEN_VAULT\",\"result\":{\"status\":\"success\"", 0),
      0u);
  EXPECT_EQ(carry.substr(carry.size() - 4), "]}}}");
  const std::size_t peak = peakResidentBytes(server.pid());
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, kMemoryLimit);
  RecordProperty("reply_bytes", std::to_string(bytes));
  RecordProperty("server_peak_rss_bytes", std::to_string(peak));
  std::cout << "OPEN_VAULT of " << kSecrets << " secrets: " << bytes << " bytes; server peak RSS "
            << peak / (1024 * 1024) << " MiB\n";
}

}  // namespace
}  // namespace devserver::testing
