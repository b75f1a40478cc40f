/*
 * Brings a test up to a signed-in API client against a local server. startSignedIn starts the
 * server, builds the OAuth client, user session and API client over a counting HTTP client, then
 * runs sign-in on the fixture loop. runUntilReplies pumps the loop until enough API replies
 * completed, then runs it once more.
 */
#include "support/signed_in_api_fixture.h"

#include <chrono>

#include "session/headless_agent.h"

namespace testing_support {

using namespace std::chrono_literals;

// Bound on each loop wait; exceeding it fails the assertion.
constexpr auto kWait = 20s;

void SignedInApiFixture::startSignedIn(const std::vector<std::string>& arguments) {
  // ASSERT_NO_FATAL_FAILURE returns from here if the server failed to start, since everything
  // below needs server_.
  ASSERT_NO_FATAL_FAILURE(startServer(arguments));
  auth_ = std::make_unique<session::OAuthClient>(
      session::OAuthClient::Services{loop_, *http_, timers_, log_,
                                     [] { return std::chrono::system_clock::now(); }},
      session::OAuthClient::Settings{.accounts_url = server_->baseUrl(),
                                     .app_group_dir = temp_.path() / "group"});
  // Configures the sign-in component as the extension does.
  user_session_ = std::make_unique<session::UserSession>(
      *auth_, session::UserSession::Program{"com.nerova.keyrona.mac", "/"});
  // Only API traffic goes through the counting wrapper; sign-in uses http_ directly, so completed
  // counts API replies alone.
  api_http_ = std::make_unique<CountingHttpClient>(*http_);
  api_ = std::make_unique<extension::ApiClient>(
      extension::ApiClient::Services{*auth_, *api_http_, reachability_, session_, log_},
      server_->baseUrl());
  session::HeadlessAgent agent(*http_);
  std::optional<bool> signed_in;
  // signed_in stays empty until the callback runs, then records whether a token came back.
  auth_->presentSignIn(agent, [&](auto token, auto) { signed_in = token.has_value(); });
  ASSERT_TRUE(loop_.runUntil([&] { return signed_in.has_value(); }, kWait));
  ASSERT_TRUE(*signed_in);
}

void SignedInApiFixture::runUntilReplies(int count) {
  ASSERT_TRUE(loop_.runUntil([&] { return api_http_->completed >= count; }, kWait));
  // A task is posted and waited for, so the loop runs at least one more time after the reply count
  // is reached.
  bool drained = false;
  loop_.post([&] { drained = true; });
  ASSERT_TRUE(loop_.runUntil([&] { return drained; }, kWait));
}

}  // namespace testing_support
