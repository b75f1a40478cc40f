/*
 * Test scaffolding: the seed vault, shared TLS files, and a TestServer that serves a vault,
 * accounts on a manual clock, a fault table and a request log over HTTPS from its own thread.
 * Clients are made fresh for each call and trust the process-wide test CA. signIn runs the
 * authorization-code flow with PKCE. bodyJson, details and status pull pieces out of JSON replies
 * without throwing.
 */
#include "devserver/test_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "devserver/accounts.h"
#include "devserver/form.h"
#include "devserver/seed_data.h"
#include "util/check.h"

namespace devserver::testing {
namespace {

constexpr char kRedirectUri[] = "http://127.0.0.1:8765/callback";
// The S256 challenge of this verifier goes into the authorization request and the verifier itself
// into the token request, so both steps must use this same constant.
constexpr char kVerifier[] = "test-verifier-0123456789-abcdefghijklmnopqrstuvwxyz";

httplib::Headers tokenHeader(const std::string& token) {
  // An empty token sends no Authorization header, for requests made without signing in.
  if (token.empty()) {
    return {};
  }
  return {{"Authorization", "Nerova-oauthtoken " + token}};
}

}  // namespace

VaultData seedVault() {
  auto seed = loadSeedFile(KEYRONA_DEVSERVER_SEED_FILE);
  // A load error is recorded as a test failure and an empty vault is returned, so the test runs on
  // instead of aborting.
  if (!seed.ok()) {
    ADD_FAILURE() << seed.error().message;
    return {};
  }
  return std::move(seed.value());
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp rewrites the XXXXXX in place, which is why the pattern is kept in a mutable string;
  // the check aborts if the directory cannot be made.
  std::string pattern = (std::filesystem::temp_directory_path() / "devserver-test-XXXXXX").string();
  KEYRONA_CHECK(mkdtemp(pattern.data()) != nullptr);
  path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

const TlsFiles& testTls() {
  // Function-local statics are initialised once, on the first call. The directory is constructed
  // before the files, so it is destroyed after them at exit.
  static const ScratchDirectory directory;
  static const TlsFiles files = [] {
    auto tls = ensureDevCertificates(directory.path);
    if (!tls.ok()) {
      ADD_FAILURE() << tls.error().message;
      // On failure, every caller gets the same empty TlsFiles together with the recorded failure.
      return TlsFiles{};
    }
    return tls.value();
  }();
  return files;
}

// Members are built in the header's declaration order: clock, vault, accounts, faults, the log
// mutex and lines, log_, then server_. Because of that order, accounts can use the clock, the log
// callback can use the mutex and lines, and the server gets finished parts.
TestServer::TestServer(VaultData data, Accounts::Settings settings)
    : vault(data),
      accounts(clock, data.user, std::move(settings)),
      log_([this](std::string_view line) {
        std::lock_guard lock(log_mutex_);
        log_lines_.emplace_back(line);
      }),
      server_({vault, accounts, faults, log_}, testTls()) {
  EXPECT_TRUE(server_.valid());
  // Port 0 lets the system pick a free port; when binding fails, port_ stays 0 and the EXPECT
  // records it.
  const auto bound = server_.bind(0);
  port_ = bound ? bound.value() : 0;
  EXPECT_GT(port_, 0);
  // The socket listens from bind() on, so requests made before the thread runs just wait.
  listener_ = std::thread([this] { server_.run(); });
}

TestServer::~TestServer() {
  // The server is stopped first so that run() returns; otherwise join would block. This happens in
  // the destructor body, before any member the thread uses is destroyed.
  server_.stop();
  listener_.join();
}

std::unique_ptr<httplib::SSLClient> TestServer::client() const {
  // Each call makes a new client, so requests share no connection state.
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
  client->set_ca_cert_path(testTls().ca_cert.string());
  client->enable_server_certificate_verification(true);
  client->set_read_timeout(std::chrono::seconds(60));
  return client;
}

Tokens signIn(httplib::SSLClient& client, const std::string& client_id) {
  const std::string target =
      "/oauth/v2/auth?response_type=code&client_id=" + percentEncode(client_id) +
      "&scope=Keyrona.secrets.READ&redirect_uri=" + percentEncode(kRedirectUri) +
      "&state=st&code_challenge=" + codeChallengeS256(kVerifier) +
      "&code_challenge_method=S256&access_type=offline";
  auto redirect = client.Get(target);
  // Any answer other than a redirect records a failure and returns empty tokens.
  if (!redirect || redirect->status != 302) {
    ADD_FAILURE() << "authorization failed";
    return {};
  }
  const std::string location = redirect->get_header_value("Location");
  // The code is read from the query after the first '?' of the redirect.
  const auto query = parseForm(location.substr(location.find('?') + 1));
  auto reply = client.Post("/oauth/v2/token",
                           httplib::Params{{"grant_type", "authorization_code"},
                                           {"code", paramValue(query, "code").value_or("")},
                                           {"redirect_uri", kRedirectUri},
                                           {"client_id", client_id},
                                           {"code_verifier", kVerifier}});
  // bodyJson copes with a missing reply, so it is safe to call before the reply itself is checked.
  const auto json = bodyJson(reply);
  if (!reply || reply->status != 200 || !json.contains("access_token")) {
    ADD_FAILURE() << "code exchange failed";
    return {};
  }
  // The request asked for offline access, and both the access token and the refresh token are
  // taken from the reply.
  return {json["access_token"].get<std::string>(), json["refresh_token"].get<std::string>()};
}

Tokens TestServer::signIn(const std::string& client_id) {
  return testing::signIn(*client(), client_id);
}

httplib::Result TestServer::get(const std::string& target, const std::string& token) const {
  return client()->Get(target, tokenHeader(token));
}

httplib::Result TestServer::post(const std::string& target, const httplib::Params& form,
                                 const std::string& token) const {
  return client()->Post(target, tokenHeader(token), form);
}

httplib::Result TestServer::put(const std::string& target, const httplib::Params& form,
                                const std::string& token) const {
  return client()->Put(target, tokenHeader(token), form);
}

httplib::Result TestServer::admin(const std::string& method, const std::string& target,
                                  const std::string& body) const {
  auto c = client();
  // Only GET and DELETE are told apart. Every other method is sent as a POST with the body
  // labelled JSON, even when the body is empty.
  if (method == "GET") {
    return c->Get(target);
  }
  if (method == "DELETE") {
    return c->Delete(target);
  }
  return c->Post(target, body, "application/json");
}

std::vector<std::string> TestServer::logLines() const {
  // The listener thread appends lines through the log callback, so the copy is taken under the
  // same lock.
  std::lock_guard lock(log_mutex_);
  return log_lines_;
}

util::Json bodyJson(const httplib::Result& result) {
  if (!result) {
    // A missing reply yields a discarded value, the same as parse gives for a body that is not
    // JSON.
    return util::Json(util::Json::value_t::discarded);
  }
  // With no callback and exceptions turned off, an invalid body gives a discarded value instead of
  // throwing.
  return util::Json::parse(result->body, nullptr, false);
}

util::Json details(const util::Json& envelope) {
  if (!envelope.is_object() || !envelope.contains("operation")) {
    return nullptr;
  }
  const auto& operation = envelope["operation"];
  // "details" is tried before "Details", and the first key present wins.
  for (const char* key : {"details", "Details"}) {
    if (operation.contains(key)) {
      return operation[key];
    }
  }
  return nullptr;
}

// Returns an empty string when the envelope has no operation result or the result has no status.
std::string status(const util::Json& envelope) {
  if (!envelope.is_object() || !envelope.contains("operation") ||
      !envelope["operation"].contains("result")) {
    return "";
  }
  return envelope["operation"]["result"].value("status", "");
}

}  // namespace devserver::testing
