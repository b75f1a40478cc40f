#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/accounts.h"
#include "devserver/dev_certificates.h"
#include "devserver/dev_server.h"
#include "devserver/faults.h"
#include "devserver/request_log.h"
#include "devserver/vault.h"
#include "util/json.h"

namespace devserver::testing {

// Time that moves only when a test says so.
class ManualClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return now_; }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// A fresh directory under the temporary directory, removed with everything in it.
struct ScratchDirectory {
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::filesystem::path path;
};

// The demo vault from the seed file in the source tree.
VaultData seedVault();

// TLS material shared by every test of the process (made once, in a temporary directory).
const TlsFiles& testTls();

struct Tokens {
  std::string access;
  std::string refresh;
};

// The whole sign-in against the server behind `client`: authorization request, redirect, code
// exchange with the PKCE verifier.
Tokens signIn(httplib::SSLClient& client,
              const std::string& client_id = "1000.DEVSERVERTESTCLIENT00000000000000");

// A devserver on a free port of 127.0.0.1, served by a thread of the test process, with a
// manual clock, and HTTPS clients that verify its certificate against the test CA.
class TestServer {
 public:
  explicit TestServer(VaultData data = seedVault(), Accounts::Settings settings = {});
  ~TestServer();

  std::unique_ptr<httplib::SSLClient> client() const;
  Tokens signIn(const std::string& client_id = "1000.DEVSERVERTESTCLIENT00000000000000");

  httplib::Result get(const std::string& target, const std::string& token) const;
  httplib::Result post(const std::string& target, const httplib::Params& form,
                       const std::string& token) const;
  httplib::Result put(const std::string& target, const httplib::Params& form,
                      const std::string& token) const;
  // A request to the admin controls; `body` is sent as JSON when not empty.
  httplib::Result admin(const std::string& method, const std::string& target,
                        const std::string& body = "") const;

  std::vector<std::string> logLines() const;

  ManualClock clock;
  Vault vault;
  Accounts accounts;
  FaultTable faults;

 private:
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_lines_;
  RequestLog log_;
  DevServer server_;
  int port_ = 0;
  std::thread listener_;
};

// The body of `result` parsed as JSON (discarded when it is not).
util::Json bodyJson(const httplib::Result& result);

// The envelope's details (either spelling), or null when absent. A copy, so that it may be
// taken from a temporary reply.
util::Json details(const util::Json& envelope);
std::string status(const util::Json& envelope);

}  // namespace devserver::testing
