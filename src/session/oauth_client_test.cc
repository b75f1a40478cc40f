#include "session/oauth_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "net/curl_http_client.h"
#include "platform/asio_timer_maker.h"
#include "session/headless_agent.h"
#include "session/user_session.h"
#include "support/dev_server_admin.h"
#include "support/dev_server_process.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace session {
namespace {

using namespace std::chrono_literals;
using testing_support::DevServerAdmin;
using testing_support::DevServerProcess;

constexpr auto kWait = 20s;

struct TokenAnswer {
  std::optional<std::string> token;
  std::optional<std::string> error;
};

// Answers the loopback listener itself, as another program on this machine could, instead of
// letting the accounts server redirect: first on another path, then with a made-up state.
class ForgingAgent final : public AuthorizationAgent {
 public:
  explicit ForgingAgent(net::HttpClient& http) : http_(http) {}
  void open(const std::string&, const std::string& redirect_uri, Failure) override {
    redirect_uri_ = redirect_uri;
    net::HttpRequest elsewhere;
    elsewhere.url = redirect_uri.substr(0, redirect_uri.rfind('/')) + "/favicon.ico";
    http_.send(std::move(elsewhere), [this](net::HttpResponse r) {
      statuses.push_back(r.status);
      net::HttpRequest forged;
      forged.url = redirect_uri_ + "?code=stolen&state=guessed";
      http_.send(std::move(forged), [this](net::HttpResponse f) { statuses.push_back(f.status); });
    });
  }
  std::vector<long> statuses;
  std::string redirect_uri_;

 private:
  net::HttpClient& http_;
};

class SilentAgent final : public AuthorizationAgent {
 public:
  void open(const std::string&, const std::string&, Failure) override {}
};

// Keeps the redirect URI and, when asked to, takes the authorization page's redirect to the
// listener itself, so that a test knows when the code is on its way to the token endpoint.
class DeliveringAgent final : public AuthorizationAgent {
 public:
  DeliveringAgent(net::HttpClient& http, bool deliver) : http_(http), deliver_(deliver) {}
  void open(const std::string& authorization_url, const std::string& redirect_uri,
            Failure) override {
    redirect_uri_ = redirect_uri;
    if (!deliver_) {
      return;
    }
    net::HttpRequest authorization;
    authorization.url = authorization_url;
    http_.send(std::move(authorization), [this](net::HttpResponse r) {
      net::HttpRequest delivery;
      delivery.url = r.header("Location").value_or(redirect_uri_);
      http_.send(std::move(delivery), [this](net::HttpResponse d) { delivered = d.status; });
    });
  }
  std::string redirect_uri_;
  std::optional<long> delivered;

 private:
  net::HttpClient& http_;
  bool deliver_;
};

// The sign-in component against the stand-in accounts server, which accepts only our client
// identifier and places the user in the "eu" data centre. The wall clock is the test's, so a
// token can expire without waiting.
class OAuthClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = DevServerProcess::start(
        temp_.path() / "devserver",
        {"--client-id", std::string(UserSession::kClientId), "--location", "eu"}, error);
    ASSERT_TRUE(server_) << error;
    http_ = std::make_unique<net::CurlHttpClient>(
        loop_, log_, net::CurlHttpClient::Options{.extra_ca_file = server_->caFile().string()});
    admin_ = std::make_unique<DevServerAdmin>(loop_, *http_, server_->baseUrl());
    client_ = makeClient();
  }

  void TearDown() override {
    for (const auto& token : tokens_seen_) {
      for (const auto& line : log_.lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
      }
    }
  }

  // One program of the app group: its own sign-in component, configured as UserSession does,
  // sharing the app-group directory with every other.
  std::unique_ptr<OAuthClient> makeClient(OAuthClient::Settings settings = {}) {
    if (settings.accounts_url.empty()) {
      settings.accounts_url = server_->baseUrl();
    }
    settings.app_group_dir = groupDir();
    auto client = std::make_unique<OAuthClient>(
        OAuthClient::Services{loop_, *http_, timers_, log_, [this] { return now_; }}, settings);
    UserSession configure(*client, {"com.nerova.keyrona.mac", "/opt/keyrona"});
    return client;
  }

  std::filesystem::path groupDir() const { return temp_.path() / "group"; }

  TokenAnswer signIn(NerovaAuth& auth, AuthorizationAgent& agent) {
    std::optional<TokenAnswer> answer;
    auth.presentSignIn(agent, [&](auto token, auto error) { answer = TokenAnswer{token, error}; });
    EXPECT_TRUE(loop_.runUntil([&] { return answer.has_value(); }, kWait));
    return remember(answer.value_or(TokenAnswer{}));
  }

  TokenAnswer signIn() {
    HeadlessAgent agent(*http_);
    return signIn(*client_, agent);
  }

  TokenAnswer token(NerovaAuth& auth) {
    std::optional<TokenAnswer> answer;
    auth.getOAuth2Token([&](auto token, auto error) { answer = TokenAnswer{token, error}; });
    EXPECT_TRUE(loop_.runUntil([&] { return answer.has_value(); }, kWait));
    return remember(answer.value_or(TokenAnswer{}));
  }

  std::optional<std::string> revoke(NerovaAuth& auth) {
    std::optional<std::optional<std::string>> answer;
    auth.revokeAccessToken([&](auto error) { answer = error; });
    EXPECT_TRUE(loop_.runUntil([&] { return answer.has_value(); }, kWait));
    return answer.value_or("no answer");
  }

  // Whether the accounts server still takes `access_token` for the user's profile.
  long userInfoStatus(const std::string& access_token) {
    net::HttpRequest request;
    request.url = server_->baseUrl() + "/oauth/user/info";
    request.headers = {{"Authorization", "Nerova-oauthtoken " + access_token}};
    std::optional<long> status;
    http_->send(std::move(request), [&](net::HttpResponse r) { status = r.status; });
    EXPECT_TRUE(loop_.runUntil([&] { return status.has_value(); }, kWait));
    return status.value_or(0);
  }

  TokenAnswer remember(TokenAnswer answer) {
    if (answer.token) {
      tokens_seen_.insert(*answer.token);
    }
    if (client_ && client_->store()) {
      if (auto stored = client_->store()->load()) {
        tokens_seen_.insert(stored->refresh_token);
      }
    }
    return answer;
  }

  testing_support::TempDir temp_;
  platform::MainLoop loop_;
  testing_support::RecordingLog log_;
  platform::AsioTimerMaker timers_{loop_};
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  std::unique_ptr<DevServerProcess> server_;
  std::unique_ptr<net::CurlHttpClient> http_;
  std::unique_ptr<DevServerAdmin> admin_;
  std::unique_ptr<OAuthClient> client_;
  std::set<std::string> tokens_seen_;
};

TEST_F(OAuthClientTest, signsInWithPkceAndSharesTheSignInThroughAFileOnlyTheUserCanRead) {
  EXPECT_FALSE(client_->isUserSignedIn());
  const auto answer = signIn();
  ASSERT_TRUE(answer.token) << answer.error.value_or("");
  EXPECT_EQ(answer.error, std::nullopt);

  // The authorization request carried an S256 challenge and a state; the code went back with
  // its verifier, which the server checked against the challenge.
  const auto authorizations = admin_->requestsTo("oauth_auth");
  ASSERT_EQ(authorizations.size(), 1u);
  const std::string target = authorizations[0]["target"];
  for (const auto* part :
       {"response_type=code", "code_challenge_method=S256",
        "code_challenge=", "state=", "access_type=offline",
        "redirect_uri=http%3A%2F%2F127.0.0.1%3A", "client_id=1000.K7R4N2Q9X3M8W1V6B5T0Z2L4P7H9D3",
        "scope=Keyrona.user.READ%2CKeyrona.user.UPDATE"}) {
    EXPECT_NE(target.find(part), std::string::npos) << part << " in " << target;
  }
  const auto exchanges = admin_->requestsTo("oauth_token");
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0]["status"], "200");
  EXPECT_EQ(exchanges[0]["form"]["grant_type"], "authorization_code");
  EXPECT_TRUE(exchanges[0]["form"].contains("code_verifier"));

  // Another program of the group sees the same user, data centre and profile.
  auto other = makeClient();
  EXPECT_TRUE(other->isUserSignedIn());
  EXPECT_EQ(other->getDCLInfoForCurrentUser(), (util::Json{{"location", "eu"}}));
  const auto user = other->getCurrentUser();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->email, "ada.lovelace@halden.example");
  EXPECT_TRUE(user->name.has_value());
  ASSERT_TRUE(user->profile_image_data.has_value());
  EXPECT_TRUE(user->profile_image_data->starts_with("\x89PNG"));

  struct stat info {};
  ASSERT_EQ(::stat(groupDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((groupDir() / "signin.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(OAuthClientTest, anAnswerWithAnotherStateIsRefusedAndTheListenerTakesNoSecondOne) {
  ForgingAgent agent(*http_);
  const auto answer = signIn(*client_, agent);
  EXPECT_EQ(answer.token, std::nullopt);
  EXPECT_EQ(answer.error, "the sign-in answer does not belong to this sign-in");
  ASSERT_TRUE(loop_.runUntil([&] { return agent.statuses.size() == 2; }, kWait));
  EXPECT_EQ(agent.statuses, (std::vector<long>{404, 400}));
  EXPECT_FALSE(client_->isUserSignedIn());
  EXPECT_TRUE(admin_->requestsTo("oauth_token").empty());

  // The listener is gone: no later answer can complete this sign-in.
  net::HttpRequest late;
  late.url = agent.redirect_uri_ + "?code=x&state=y";
  std::optional<net::HttpResponse> response;
  http_->send(std::move(late), [&](net::HttpResponse r) { response = std::move(r); });
  ASSERT_TRUE(loop_.runUntil([&] { return response.has_value(); }, kWait));
  EXPECT_FALSE(response->completed);
}

TEST_F(OAuthClientTest, aSignInThatNobodyCompletesTimesOut) {
  auto impatient = makeClient({.sign_in_timeout = 50ms});
  SilentAgent agent;
  const auto answer = signIn(*impatient, agent);
  EXPECT_EQ(answer.error, "the sign-in timed out");
  EXPECT_FALSE(impatient->isUserSignedIn());
}

TEST_F(OAuthClientTest, reusesTheTokenWhileItLastsThenRefreshesOnceForAllWaitingCallers) {
  const auto first = signIn();
  ASSERT_TRUE(first.token);
  admin_->clearRequests();
  EXPECT_EQ(token(*client_).token, first.token);
  EXPECT_EQ(token(*client_).token, first.token);
  EXPECT_TRUE(admin_->requestsTo("oauth_token").empty());

  now_ += 2h;  // past the token's lifetime (one hour)
  std::vector<TokenAnswer> answers;
  for (int i = 0; i < 3; ++i) {
    client_->getOAuth2Token([&](auto token, auto error) { answers.push_back({token, error}); });
  }
  ASSERT_TRUE(loop_.runUntil([&] { return answers.size() == 3; }, kWait));
  ASSERT_TRUE(answers[0].token) << answers[0].error.value_or("");
  remember(answers[0]);
  EXPECT_NE(answers[0].token, first.token);
  EXPECT_EQ(answers[1].token, answers[0].token);
  EXPECT_EQ(answers[2].token, answers[0].token);
  const auto refreshes = admin_->requestsTo("oauth_token");
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0]["form"]["grant_type"], "refresh_token");
  EXPECT_EQ(refreshes[0]["form"]["client_id"], "1000.K7R4N2Q9X3M8W1V6B5T0Z2L4P7H9D3");
  EXPECT_EQ(userInfoStatus(*answers[0].token), 200);

  // The refreshed token is what every program now gets, without a refresh of its own.
  auto other = makeClient();
  EXPECT_EQ(token(*other).token, answers[0].token);
  EXPECT_EQ(admin_->requestsTo("oauth_token").size(), 1u);
}

// Two programs with an expired token at the same moment: the file lock lets one refresh, the
// other waits, re-reads the shared sign-in and takes the new token.
TEST_F(OAuthClientTest, twoProgramsNeedingARefreshAtOnceShareOne) {
  ASSERT_TRUE(signIn().token);
  auto other = makeClient();
  admin_->clearRequests();
  now_ += 2h;
  std::optional<TokenAnswer> mine;
  std::optional<TokenAnswer> theirs;
  client_->getOAuth2Token([&](auto token, auto error) { mine = TokenAnswer{token, error}; });
  other->getOAuth2Token([&](auto token, auto error) { theirs = TokenAnswer{token, error}; });
  ASSERT_TRUE(loop_.runUntil([&] { return mine && theirs; }, kWait));
  ASSERT_TRUE(mine->token) << mine->error.value_or("");
  remember(*mine);
  EXPECT_EQ(theirs->token, mine->token);
  EXPECT_EQ(admin_->requestsTo("oauth_token").size(), 1u);
}

TEST_F(OAuthClientTest, aFailedRefreshKeepsTheSignInAndARefusedOneEndsIt) {
  const auto first = signIn();
  ASSERT_TRUE(first.token);
  const auto stored = client_->store()->load();
  now_ += 2h;

  // Failures that say nothing about the grant: an error now, the sign-in stays. (A dropped
  // connection is no case here: curl sends the request again on a fresh connection when a
  // reused one dies without a reply, and that one succeeds.)
  for (const std::string fault : {"oauth_token=http500/1", "oauth_token=not-json/1"}) {
    admin_->addFault(fault);
    const auto failed = token(*client_);
    EXPECT_EQ(failed.token, std::nullopt) << fault;
    EXPECT_TRUE(failed.error.has_value()) << fault;
    EXPECT_TRUE(client_->isUserSignedIn()) << fault;
    EXPECT_EQ(client_->store()->load(), stored) << fault;
  }
  auto unreachable = makeClient({.accounts_url = "https://127.0.0.1:1"});
  EXPECT_TRUE(
      token(*unreachable).error.value_or("").starts_with("cannot reach the accounts server"));
  EXPECT_TRUE(client_->isUserSignedIn());

  // The grant is revoked behind this program's back (its copy of the sign-in is put back):
  // the server refuses the refresh, and that signs the user out everywhere.
  std::ifstream in(groupDir() / "signin.json");
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto revoker = makeClient();
  EXPECT_EQ(revoke(*revoker), std::nullopt);
  std::ofstream(groupDir() / "signin.json") << saved;
  ASSERT_TRUE(client_->isUserSignedIn());
  const auto refused = token(*client_);
  EXPECT_EQ(refused.token, std::nullopt);
  EXPECT_EQ(refused.error, "the accounts server ended the sign-in; sign in again");
  EXPECT_FALSE(client_->isUserSignedIn());
  EXPECT_FALSE(std::filesystem::exists(groupDir() / "signin.json"));
  EXPECT_EQ(token(*client_).error, "no user is signed in");
}

TEST_F(OAuthClientTest, revocationEndsTheGrantOnTheServerAndTheSignInHereEvenWhenUnconfirmed) {
  const auto first = signIn();
  ASSERT_TRUE(first.token);
  EXPECT_EQ(revoke(*client_), std::nullopt);
  EXPECT_FALSE(client_->isUserSignedIn());
  EXPECT_EQ(client_->getCurrentUser(), std::nullopt);
  EXPECT_EQ(client_->getDCLInfoForCurrentUser(), std::nullopt);
  const auto revocations = admin_->requestsTo("oauth_revoke");
  ASSERT_EQ(revocations.size(), 1u);
  EXPECT_EQ(revocations[0]["status"], "200");
  EXPECT_EQ(userInfoStatus(*first.token), 401);

  // A server that does not confirm: an error, and still no one is signed in here.
  ASSERT_TRUE(signIn().token);
  admin_->addFault("oauth_revoke=http500/1");
  EXPECT_EQ(revoke(*client_), "the accounts server refused the revocation (HTTP 500)");
  EXPECT_FALSE(client_->isUserSignedIn());
  ASSERT_TRUE(signIn().token);
  auto unreachable = makeClient({.accounts_url = "https://127.0.0.1:1"});
  EXPECT_TRUE(revoke(*unreachable).value_or("").starts_with("cannot reach the accounts server"));
  EXPECT_FALSE(client_->isUserSignedIn());
  // Nothing to revoke: no error, no request.
  admin_->clearRequests();
  EXPECT_EQ(revoke(*client_), std::nullopt);
  EXPECT_TRUE(admin_->requestsTo("oauth_revoke").empty());
}

// The client goes away while its sign-in waits for the redirect, or for the token endpoint's
// answer: the sign-in is cancelled, its callback never runs and nothing is stored.
TEST_F(OAuthClientTest, aClientDestroyedDuringASignInCancelsIt) {
  admin_->addFault("oauth_token=delay:400");
  for (const bool redirected : {false, true}) {
    auto doomed = makeClient();
    DeliveringAgent agent(*http_, redirected);
    bool answered = false;
    doomed->presentSignIn(agent, [&](auto, auto) { answered = true; });
    if (redirected) {
      ASSERT_TRUE(loop_.runUntil([&] { return agent.delivered.has_value(); }, kWait));
      EXPECT_EQ(agent.delivered, 200);
    } else {
      ASSERT_TRUE(loop_.runUntil([&] { return !agent.redirect_uri_.empty(); }, kWait));
    }
    doomed.reset();

    // The listener went with it.
    net::HttpRequest late;
    late.url = agent.redirect_uri_ + "?code=x&state=y";
    std::optional<net::HttpResponse> response;
    http_->send(std::move(late), [&](net::HttpResponse r) { response = std::move(r); });
    ASSERT_TRUE(loop_.runUntil([&] { return response.has_value(); }, kWait));
    EXPECT_FALSE(response->completed) << redirected;

    // Past the delayed exchange: no answer, and no sign-in was saved.
    loop_.runUntil([] { return false; }, 800ms);
    EXPECT_FALSE(answered) << redirected;
    EXPECT_FALSE(client_->isUserSignedIn()) << redirected;
  }
  EXPECT_EQ(admin_->requestsTo("oauth_token").size(), 1u);
}

TEST_F(OAuthClientTest, anUnconfiguredComponentHasNoUserAndNoToken) {
  OAuthClient bare({loop_, *http_, timers_, log_, [this] { return now_; }},
                   {.accounts_url = server_->baseUrl(), .app_group_dir = groupDir()});
  ASSERT_TRUE(signIn().token);
  EXPECT_FALSE(bare.isUserSignedIn());
  EXPECT_EQ(token(bare).error, "the sign-in component is not configured");
}

}  // namespace
}  // namespace session
