#include "extension/api/api_client.h"

#include <gtest/gtest.h>

#include "extension/api/api_endpoints.h"
#include "extension/api/json_string.h"
#include "extension/api/reply_envelope.h"
#include "net/curl_http_client.h"
#include "platform/asio_timer_maker.h"
#include "platform/main_loop.h"
#include "platform/system_reachability.h"
#include "session/headless_agent.h"
#include "session/oauth_client.h"
#include "session/user_session.h"
#include "support/dev_server_fixture.h"
#include "support/manual_clock.h"
#include "support/raw_http_server.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using testing_support::RawHttpServer;

constexpr auto kWait = 10s;

// The real request path: the real sign-in component reading a signed-in user's token from the
// shared sign-in file, the real HTTP client, and a loopback server that keeps every request
// exactly as it arrived.
class ApiClientTest : public ::testing::Test {
 protected:
  ApiClientTest() { signInWithToken("tok-1"); }

  void signInWithToken(const std::string& token) {
    session::StoredSignIn sign_in;
    sign_in.client_id = std::string(session::UserSession::kClientId);
    sign_in.access_token = token;
    sign_in.use_until = now_ + 1h;
    sign_in.refresh_token = "refresh";
    ASSERT_EQ(auth_.store()->save(sign_in), std::nullopt);
  }

  // Sends and waits for the completion; nothing when it got no body.
  std::optional<std::string> sendAndWait(ApiClient& api, std::string_view method,
                                         const std::string& path, const Payload& parameters) {
    bool done = false;
    std::optional<std::string> body;
    api.sendAPIRequest(method, api.apiBaseURL() + path, parameters,
                       [&](std::optional<std::string> reply) {
                         done = true;
                         body = std::move(reply);
                       });
    EXPECT_TRUE(loop_.runUntil([&] { return done; }, kWait)) << method << " " << path;
    return body;
  }

  testing_support::TempDir temp_;
  platform::MainLoop loop_;
  testing_support::RecordingLog log_;
  testing_support::ManualClock timers_;
  net::CurlHttpClient http_{loop_, log_, {}};
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  session::OAuthClient auth_{{.loop = loop_,
                              .http = http_,
                              .timers = timers_.timerMaker(),
                              .log = log_,
                              .clock = [this] { return now_; }},
                             {.accounts_url = "http://127.0.0.1:1", .app_group_dir = temp_.path()}};
  session::UserSession user_session_{auth_, {"com.nerova.keyrona.mac", "/"}};
  platform::SystemReachability reachability_{"online"};
  SessionState session_;
  RawHttpServer server_{[](const RawHttpServer::Received& request) {
    return RawHttpServer::Reply{request.target.starts_with("/fail") ? 500 : 200,
                                {},
                                R"({"echo":")" + request.method + "\"}",
                                false};
  }};
  ApiClient api_{{.auth = user_session_.auth(),
                  .http = http_,
                  .reachability = reachability_,
                  .session = session_,
                  .log = log_},
                 server_.baseUrl() + "/"};
};

TEST_F(ApiClientTest, theBaseUrlFollowsTheDataCentreExactlyAndFallsBackToCom) {
  ApiClient api({auth_, http_, reachability_, session_, log_}, std::nullopt);
  const struct {
    std::optional<std::string> location;
    std::string base;
  } cases[] = {
      {std::nullopt, "https://keyrona.nerova.com"}, {"us", "https://keyrona.nerova.com"},
      {"eu", "https://keyrona.nerova.eu"},          {"in", "https://keyrona.nerova.in"},
      {"au", "https://keyrona.nerova.com.au"},      {"cn", "https://keyrona.nerova.com.cn"},
      {"AU", "https://keyrona.nerova.com"},         {"uk", "https://keyrona.nerova.com"},
      {"", "https://keyrona.nerova.com"},
  };
  for (const auto& c : cases) {
    session_.setCurrentDataCentre(c.location);
    EXPECT_EQ(api.apiBaseURL(), c.base) << c.location.value_or("(none)");
  }
  EXPECT_EQ(api_.apiBaseURL(), server_.baseUrl());  // the override, without its trailing slash
}

TEST_F(ApiClientTest, sendsExactlyTheTwoHeadersAndEncodesParametersByTheMethodString) {
  const std::string input = jsonString(util::Json{{"name", "Mail & more"}, {"id", 7}}, log_);
  const struct {
    std::string method;
    std::string path;
    Payload parameters;
    std::string wire_method;
    std::string target;
    std::string body;
  } cases[] = {
      {"GET", "/api/json/login?OPERATION_NAME=GET_LOGIN", std::nullopt, "GET",
       "/api/json/login?OPERATION_NAME=GET_LOGIN", ""},
      {"POST", "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS",
       util::Json{{"authPass", "a+b c/="}}, "POST",
       "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS", "authPass=a%2Bb%20c%2F%3D"},
      {"PUT", "/api/rest/json/v1/secrets/42", util::Json{{"INPUT_DATA", input}}, "PUT",
       "/api/rest/json/v1/secrets/42",
       "INPUT_DATA=%7B%22name%22%3A%22Mail%20%26%20more%22%2C%22id%22%3A7%7D"},
      // Only "POST" and "PUT" exactly: anything else is a GET with the parameters in the query.
      {"post", "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS", util::Json{{"authPass", "x y"}},
       "GET", "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS&authPass=x%20y", ""},
      {"DELETE", "/api/rest/json/v1/chambers", util::Json{{"a", "1"}, {"b", "2"}}, "GET",
       "/api/rest/json/v1/chambers?a=1&b=2", ""},
  };
  for (const auto& c : cases) {
    const auto before = server_.received().size();
    const auto body = sendAndWait(api_, c.method, c.path, c.parameters);
    EXPECT_EQ(body, R"({"echo":")" + c.wire_method + "\"}") << c.method;
    ASSERT_EQ(server_.received().size(), before + 1) << c.method;
    const auto received = server_.received().back();
    EXPECT_EQ(received.method, c.wire_method) << c.method;
    EXPECT_EQ(received.target, c.target) << c.method;
    EXPECT_EQ(received.body, c.body) << c.method;
    EXPECT_EQ(received.header("Authorization"), "Nerova-oauthtoken tok-1");
    EXPECT_EQ(received.header("User-Agent"), "Version/13.0 Safari/13.0");
    std::vector<std::string> names = received.headerNames();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"Authorization", "Host", "User-Agent"};
    if (!c.body.empty()) {
      expected = {"Authorization", "Content-Length", "Content-Type", "Host", "User-Agent"};
      EXPECT_EQ(received.header("Content-Type"),
                "application/x-www-form-urlencoded; charset=utf-8");
    }
    EXPECT_EQ(names, expected) << c.method;
  }
  for (const auto& line : log_.lines) {
    EXPECT_EQ(line.find("tok-1"), std::string::npos) << line;
  }
}

TEST_F(ApiClientTest, anyHttpStatusHandsOverItsBodyAndNoReplyHandsOverNothing) {
  EXPECT_EQ(sendAndWait(api_, "GET", "/fail", std::nullopt), R"({"echo":"GET"})");

  ApiClient closed_port({auth_, http_, reachability_, session_, log_}, "http://127.0.0.1:1");
  EXPECT_EQ(sendAndWait(closed_port, "GET", "/api/json/secrets", std::nullopt), std::nullopt);
  EXPECT_EQ(sendAndWait(api_, "GET", "/not a url", std::nullopt), std::nullopt);
}

// The caller's failure path runs (a passphrase check answers "authPassInvalid"), so that a
// page is not left waiting; the log names the request.
TEST_F(ApiClientTest, withoutATokenNothingIsSentTheCompletionGetsNothingAndTheErrorIsLogged) {
  ASSERT_EQ(auth_.store()->remove(), std::nullopt);
  bool completed = false;
  std::optional<std::string> body = "not yet";
  api_.sendAPIRequest("GET", api_.apiBaseURL() + "/api/rest/json/v1/user/orgkey", std::nullopt,
                      [&](std::optional<std::string> reply) {
                        completed = true;
                        body = std::move(reply);
                      });
  ASSERT_TRUE(loop_.runUntil([&] { return completed; }, kWait));
  EXPECT_EQ(body, std::nullopt);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Error getting token : no user is signed in "
                                                 "(GET /api/rest/json/v1/user/orgkey)"});
  EXPECT_TRUE(server_.received().empty());
}

// A request that gets no reply says which request and why; query values (a passphrase value
// among them) stay out of the line.
TEST_F(ApiClientTest, aRequestWithoutAReplyIsLoggedWithoutItsQueryValues) {
  ApiClient closed_port({auth_, http_, reachability_, session_, log_}, "http://127.0.0.1:1");
  EXPECT_EQ(sendAndWait(closed_port, "GET", api::openVaultPath("5f4c2a9e"), std::nullopt),
            std::nullopt);
  ASSERT_EQ(log_.lines.size(), 1U);
  EXPECT_TRUE(
      log_.lines[0].starts_with("GET /api/json/login?OPERATION_NAME=OPEN_VAULT failed: no reply ("))
      << log_.lines[0];
  EXPECT_EQ(log_.lines[0].find("5f4c2a9e"), std::string::npos);
}

// Another program may refresh the shared sign-in at any time: each request reads it anew.
TEST_F(ApiClientTest, everyRequestTakesAFreshTokenFromTheSharedSignIn) {
  sendAndWait(api_, "GET", "/one", std::nullopt);
  signInWithToken("tok-2");
  sendAndWait(api_, "GET", "/two", std::nullopt);
  const auto received = server_.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("Authorization"), "Nerova-oauthtoken tok-1");
  EXPECT_EQ(received[1].header("Authorization"), "Nerova-oauthtoken tok-2");
}

TEST_F(ApiClientTest, identifiersFromPagesStayOneSegmentOrOneValueOfTheirEndpoint) {
  const struct {
    std::string path;
    std::string target;
  } cases[] = {
      {api::secretPath("1/../../user/orgkey"),
       "/api/rest/json/v1/secrets/1%2F..%2F..%2Fuser%2Forgkey"},
      {api::accessRequestPath("5?x=y#"), "/api/rest/json/v1/accesscontrol/request/5%3Fx%3Dy%23"},
      {api::checkoutPath("123456789"), "/api/rest/json/v1/accesscontrol/checkout/123456789"},
      {api::secretDetailsPath("7&OPERATION_NAME=DELETE_SECRETS"),
       "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID="
       "7%26OPERATION_NAME%3DDELETE_SECRETS"},
      {api::userSharingPath("90000000000123"),
       "/api/rest/json/v1/sharing/secret/user/90000000000123"},
      {api::secretFilesPath("7&fileId=9", "8"),
       "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES&secretId=7%26fileId%3D9&fileId=8"},
      {api::folderSecretsPath("12#frag"),
       "/api/rest/json/v1/secrets?pageNum=0&isAsc=true&rowPerPage=-1&chamberId=12%23frag"},
      {api::recordingPath("https://mail.example.test/login?next=/inbox&x=1"),
       "/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=https%3A%2F%2Fmail.example.test%"
       "2Flogin%3Fnext%3D%2Finbox%26x%3D1"},
      {api::openVaultPath("c2VjcmV0+/="),
       "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=c2VjcmV0%2B%2F%3D"},
      {api::openVaultPath(std::nullopt), "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1"},
  };
  for (const auto& c : cases) {
    sendAndWait(api_, "PUT", c.path, std::nullopt);
    EXPECT_EQ(server_.received().back().target, c.target);
  }
}

// The whole way through: a headless sign-in with the stand-in accounts server, then requests
// to its password API with the token of that sign-in, each reply read with the envelope.
class ApiClientAgainstDevServerTest : public testing_support::DevServerFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startServer());
    auth_ = std::make_unique<session::OAuthClient>(
        session::OAuthClient::Services{loop_, *http_, timers_, log_,
                                       [] { return std::chrono::system_clock::now(); }},
        session::OAuthClient::Settings{.accounts_url = server_->baseUrl(),
                                       .app_group_dir = temp_.path() / "group"});
    user_session_ = std::make_unique<session::UserSession>(
        *auth_, session::UserSession::Program{"com.nerova.keyrona.mac", "/"});
    api_ = std::make_unique<ApiClient>(
        ApiClient::Services{*auth_, *http_, reachability_, session_, log_}, server_->baseUrl());
    session::HeadlessAgent agent(*http_);
    std::optional<bool> signed_in;
    auth_->presentSignIn(agent, [&](auto token, auto) { signed_in = token.has_value(); });
    ASSERT_TRUE(loop_.runUntil([&] { return signed_in.has_value(); }, kWait));
    ASSERT_TRUE(*signed_in);
  }

  std::optional<ReplyEnvelope> call(std::string_view method, std::string path,
                                    const Payload& parameters = std::nullopt) {
    bool done = false;
    std::optional<std::string> body;
    api_->sendAPIRequest(method, api_->apiBaseURL() + path, parameters, [&](auto reply) {
      done = true;
      body = std::move(reply);
    });
    EXPECT_TRUE(loop_.runUntil([&] { return done; }, kWait)) << path;
    return parseEnvelope(body);
  }

  platform::AsioTimerMaker timers_{loop_};
  platform::SystemReachability reachability_{"online"};
  SessionState session_;
  std::unique_ptr<session::OAuthClient> auth_;
  std::unique_ptr<session::UserSession> user_session_;
  std::unique_ptr<ApiClient> api_;
};

TEST_F(ApiClientAgainstDevServerTest, repliesInEachEnvelopeFormReachTheirHandler) {
  const auto login = call("GET", std::string(api::kGetLogin));
  ASSERT_TRUE(login && login->details);
  EXPECT_TRUE(login->success);

  const auto org_key = call("GET", std::string(api::kOrgKey));
  ASSERT_TRUE(org_key && org_key->details);
  EXPECT_TRUE(org_key->success);
  EXPECT_TRUE((*org_key->details)["privateKey"].is_string());

  const auto chambers = call("GET", std::string(api::kChambers));
  ASSERT_TRUE(chambers && chambers->details);
  EXPECT_TRUE(chambers->success);
  EXPECT_FALSE((*chambers->details)["data"].empty());

  // "post" is no POST: it goes out as a GET, which that endpoint does not serve.
  auto& admin = *admin_;
  admin.clearRequests();
  const auto wrong_method = call("post", std::string(api::kIsValidAuthPass),
                                 util::Json{{"authPass", "not-the-passphrase"}});
  ASSERT_TRUE(wrong_method);
  EXPECT_FALSE(wrong_method->success);
  const auto requests = admin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["target"],
            "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS&authPass=[redacted]");
}

// No status validation: the server's 401 reply body reaches the handler as a failure. The
// refused token is not sent again: the next request refreshes it first, once.
TEST_F(ApiClientAgainstDevServerTest, aTokenTheServerRefusesIsRefreshedBeforeTheNextRequest) {
  auto& admin = *admin_;
  net::HttpRequest expire;
  expire.method = "POST";
  expire.url = server_->baseUrl() + "/admin/expire-tokens";
  bool expired = false;
  http_->send(std::move(expire), [&](net::HttpResponse r) { expired = r.status == 200; });
  ASSERT_TRUE(loop_.runUntil([&] { return expired; }, kWait));
  admin.clearRequests();
  log_.lines.clear();

  const auto refused = call("GET", std::string(api::kOrgKey));
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->success);
  EXPECT_EQ(admin.requestsTo("orgkey").back()["status"], "401");
  EXPECT_EQ(log_.lines, std::vector<std::string>{
                            "GET /api/rest/json/v1/user/orgkey: the server refused the access "
                            "token (HTTP 401); the next request refreshes it first"});

  for (int i = 0; i < 2; ++i) {
    const auto again = call("GET", std::string(api::kOrgKey));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->success);
  }
  EXPECT_EQ(admin.requestsTo("oauth_token").size(), 1U);
  EXPECT_EQ(admin.requestsTo("orgkey").back()["status"], "200");
}

// A server whose certificate is not trusted gets no request, and the log says why.
TEST_F(ApiClientAgainstDevServerTest, aRefusedCertificateIsLogged) {
  net::CurlHttpClient untrusting(loop_, log_, {});
  ApiClient api({*auth_, untrusting, reachability_, session_, log_}, server_->baseUrl());
  log_.lines.clear();
  bool done = false;
  std::optional<std::string> body;
  api.sendAPIRequest("GET", api.apiBaseURL() + std::string(api::kGetLogin), std::nullopt,
                     [&](auto reply) {
                       done = true;
                       body = std::move(reply);
                     });
  ASSERT_TRUE(loop_.runUntil([&] { return done; }, kWait));
  EXPECT_EQ(body, std::nullopt);
  ASSERT_EQ(log_.lines.size(), 1U);
  EXPECT_TRUE(
      log_.lines[0].starts_with("GET /api/json/login?OPERATION_NAME=GET_LOGIN failed: no reply ("))
      << log_.lines[0];
  EXPECT_NE(log_.lines[0].find("certificate"), std::string::npos) << log_.lines[0];
}

}  // namespace
}  // namespace extension
