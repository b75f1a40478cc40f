// Figures for the vault load at 10,000 and 100,000 secrets: from the three replies' bytes to
// the committed store and the first list, through the real loader (worker thread, store writer,
// simdjson) and the real listing (whose search index is rebuilt from the store for that first
// list), with only the network replaced. The replies are what keyrona-devserver sends for
// its synthetic vaults; each size is measured in a process of its own, which reads them from
// files, so that its peak memory is the load's alone.
// Run: build/release/bin/keyrona_vault_load_bench [SIZES...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extension/lists/store_secret_listing.h"
#include "extension/vault/server_vault_loader.h"
#include "extension/vault/vault_store_writer.h"
#include "platform/asio_timer_maker.h"
#include "platform/main_loop.h"
#include "session/nerova_auth.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "support/null_log.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"
#include "synthetic_server_replies.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Always signed in, with a token.
class SignedIn final : public session::NerovaAuth {
 public:
  void setHavingAppExtensionWithAppGroup(const std::string&) override {}
  void initWithClientID(const session::NerovaAuthConfiguration&) override {}
  void getOAuth2Token(TokenCallback callback) override { callback("token", std::nullopt); }
  void accessTokenRefused(const std::string&) override {}
  bool isUserSignedIn() override { return true; }
  std::optional<util::Json> getDCLInfoForCurrentUser() override { return util::Json::object(); }
  std::optional<session::CurrentUser> getCurrentUser() override { return std::nullopt; }
  void revokeAccessToken(RevokeCallback callback) override { callback(std::nullopt); }
  void presentSignIn(session::AuthorizationAgent&, TokenCallback) override {}
};

using Replies = bench::SyntheticServerReplies;

// Hands each reply over once, on the loop.
class ReplayingHttpClient final : public net::HttpClient {
 public:
  ReplayingHttpClient(platform::MainLoop& loop, Replies replies)
      : loop_(loop), replies_(std::move(replies)) {}

  void send(net::HttpRequest request, Completion completion) override {
    std::string* body = request.url.find("OPEN_VAULT") != std::string::npos ? &replies_.open_vault
                        : request.url.find("chambers") != std::string::npos ? &replies_.chambers
                                                                            : &replies_.policies;
    net::HttpResponse response;
    response.completed = true;
    response.status = 200;
    response.body = std::move(*body);
    loop_.post([completion = std::move(completion), response = std::move(response)]() mutable {
      completion(std::move(response));
    });
  }

 private:
  platform::MainLoop& loop_;
  Replies replies_;
};

// The extension's own listing on the main thread's connection, with its search index: the first
// list after a load rebuilds the index from the store, so the load's time includes it.
class TimedListing final : public extension::SecretListing {
 public:
  explicit TimedListing(extension::SecretListing& listing) : listing_(listing) {}
  void sendFirstPage(const extension::Requester& requester) override {
    const auto start = Clock::now();
    listing_.sendFirstPage(requester);
    sent = Clock::now();
    first_list_ms = std::chrono::duration<double, std::milli>(*sent - start).count();
  }
  void sendSecretsPage(const extension::Requester& requester, const PageQuery& query) override {
    listing_.sendSecretsPage(requester, query);
  }
  void sendCurrentFolderSecrets(const extension::Requester& requester,
                                const PageQuery& query) override {
    listing_.sendCurrentFolderSecrets(requester, query);
  }
  void fetchFolderSecrets(const extension::Requester& requester,
                          const std::string& folder_id) override {
    listing_.fetchFolderSecrets(requester, folder_id);
  }
  void sendSecretsForFrame(const extension::Requester& requester,
                           const FrameQuery& query) override {
    listing_.sendSecretsForFrame(requester, query);
  }
  std::optional<Clock::time_point> sent;
  // How long the first list held the main thread, the index's rebuild included.
  double first_list_ms = 0;

 private:
  extension::SecretListing& listing_;
};

class DiscardingPopup final : public extension::PopupMessenger {
 public:
  void sendPopupMessage(std::string_view, const extension::Payload&) override {}
};

// A value in kB from /proc/self/status ("VmHWM", "VmRSS").
long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// User and system time of every thread of the process so far.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
  double seconds = 0;
  // Processor time of all threads: what the load costs, whatever else the machine runs.
  double cpu_seconds = 0;
  // The longest a 2 ms timer on the main loop was late while the load ran.
  double worst_timer_delay_ms = 0;
  // The main thread's first list after the load, which rebuilds the search index.
  double first_list_ms = 0;
};

// One load through the real loader, from the replies' arrival to the first list.
Run loadThroughTheLoader(const std::filesystem::path& dir, Replies replies) {
  platform::MainLoop loop;
  testing_support::NullLog log;
  ReplayingHttpClient http(loop, std::move(replies));
  SignedIn auth;
  testing_support::SettableReachability online;
  extension::SessionState session;
  extension::ApiClient api({auth, http, online, session, log}, "https://vault.invalid");
  store::KvDB db(dir, log);
  store::SecretSearchIndex index(db);
  store::SecretQuery query(db, &index);
  store::ReferenceQuery reference(db, log);
  extension::StoreSecretListing store_listing(
      {.db = db, .secrets = query, .reference = reference, .log = log});
  TimedListing listing(store_listing);
  DiscardingPopup popup;
  extension::ServerVaultLoader loader(
      {.api = api,
       .session = session,
       .send_first_page = [&listing](const extension::Requester& to) { listing.sendFirstPage(to); },
       .main_loop = loop,
       .log = log},
      dir);

  platform::AsioTimerMaker timers(loop);
  auto heartbeat = timers.create();
  Run run;
  std::function<void(Clock::time_point)> beat = [&](Clock::time_point due) {
    heartbeat->startSingleShot(2ms, [&, due] {
      const auto late = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
      run.worst_timer_delay_ms = std::max(run.worst_timer_delay_ms, late);
      beat(Clock::now() + 2ms);
    });
  };
  const double cpu_start = cpuSeconds();
  const auto start = Clock::now();
  beat(start + 2ms);
  loader.loadVaultData(extension::Requester::forPopup(popup));
  if (!loop.runUntil([&] { return listing.sent.has_value(); }, 300s)) {
    std::fprintf(stderr, "the load did not finish\n");
    std::exit(1);
  }
  heartbeat->stop();
  run.seconds = std::chrono::duration<double>(*listing.sent - start).count();
  run.first_list_ms = listing.first_list_ms;
  run.cpu_seconds = cpuSeconds() - cpu_start;
  return run;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// As the HTTP client hands a body over: with room to spare beyond its end, since it grows
// the text as the bytes arrive.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
  std::string bytes;
  bytes.reserve(size + size / 4);
  bytes.resize(size);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

Replies readReplies(const std::filesystem::path& dir) {
  return {readFile(dir / "open_vault"), readFile(dir / "chambers"), readFile(dir / "policies")};
}

// One size, in a process of its own: the replies are read from `replies`.
int measure(std::size_t count, const std::filesystem::path& replies) {
  const auto store_dir = replies / "store";
  const long base_kb = statusKb("VmRSS");
  auto first_replies = readReplies(replies);
  const double reply_mb = static_cast<double>(first_replies.open_vault.size()) / 1e6;
  const Run first = loadThroughTheLoader(store_dir, std::move(first_replies));
  const long peak_kb = statusKb("VmHWM");
  const Run second = loadThroughTheLoader(store_dir, readReplies(replies));

  // The same load written on the main thread, for comparison: the loop would stand still.
  std::filesystem::remove_all(store_dir);
  testing_support::NullLog log;
  double on_main = 0;
  {
    std::string body = readFile(replies / "open_vault");
    store::KvDB db(store_dir, log);
    extension::VaultStoreWriter writer(db, log);
    const auto start = Clock::now();
    writer.storeOpenVaultReply(std::move(body));
    on_main = std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::printf("%8zu  %8.1f  %8.3f  %9.0f  %8.3f  %8.3f  %9.0f  %8.1f  %8.1f  %8.1f  %8.0f\n", count,
              reply_mb, first.seconds, static_cast<double>(count) / first.seconds,
              first.cpu_seconds, second.seconds, static_cast<double>(count) / second.seconds,
              static_cast<double>(peak_kb) / 1024.0, static_cast<double>(base_kb) / 1024.0,
              std::max(first.worst_timer_delay_ms, second.worst_timer_delay_ms),
              std::max(first.first_list_ms, second.first_list_ms));
  std::printf("%8s  written on the main thread instead, the loop would stand still for %.3f s\n",
              "", on_main);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--one") {
    return measure(std::strtoul(argv[2], nullptr, 10), argv[3]);
  }
  std::vector<std::string> sizes = {"10000", "100000"};
  if (argc > 1) {
    sizes.assign(argv + 1, argv + argc);
  }
  std::printf(
      "The vault load from the three replies' bytes to the committed store and the first list\n"
      "(with the search index built for it), through the real loader. first: into an empty\n"
      "store; second: replacing the first.\n"
      "peak: the process's resident peak during the first load, the replies included; base:\n"
      "the process before the replies. timer: the worst lateness of a 2 ms main-loop timer\n"
      "while the worker writes. list: the longest the first list after a load (which rebuilds\n"
      "the search index from the store) held the main thread.\n"
      "cpu: processor time of the first load, all threads: on a busy machine the wall-clock\n"
      "figures grow and this one does not.\n\n");
  std::printf("%8s  %8s  %8s  %9s  %8s  %8s  %9s  %8s  %8s  %8s  %8s\n", "secrets", "reply MB",
              "first s", "rows/s", "cpu s", "second s", "rows/s", "peak MiB", "base MiB",
              "timer ms", "list ms");
  std::fflush(stdout);
  for (const auto& size : sizes) {
    const testing_support::TempDir temp;
    const auto& dir = temp.path();
    {
      const auto replies = bench::syntheticServerReplies(std::strtoul(size.c_str(), nullptr, 10));
      writeFile(dir / "open_vault", replies.open_vault);
      writeFile(dir / "chambers", replies.chambers);
      writeFile(dir / "policies", replies.policies);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/proc/self/exe", argv[0], "--one", size.c_str(), dir.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the run for %s secrets failed\n", size.c_str());
      return 1;
    }
  }
  return 0;
}
