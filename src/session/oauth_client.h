#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "platform/timer.h"
#include "session/file_lock.h"
#include "session/nerova_auth.h"
#include "session/token_store.h"
#include "session/while_alive.h"

namespace session {

class AuthorizationCodeFlow;

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The sign-in component: an OAuth 2.0 client for a native app, speaking the accounts protocol
// of docs/sign-in.md. Sign-in is the authorization code flow with PKCE (S256) and a checked
// `state`, redirected to a loopback listener. The sign-in lives in a TokenStore in the app
// group's directory, so every program of the group shares it and every question reads it
// anew. An expired access token is refreshed once for all callers waiting on it, under a file
// lock taken without blocking the main loop, with a re-read of the store once the lock is
// held, so two programs never refresh over each other. A refresh the server refuses with
// invalid_grant signs the user out; any other failure answers an error and keeps the sign-in.
// Main-thread only; every callback runs on the main loop. No token, code or verifier is ever
// written to the log or put into an error text.
class OAuthClient final : public NerovaAuth {
 public:
  struct Settings {
    std::string accounts_url = {};
    // The shared sign-in directory. When absent: `config_home` / the app group.
    std::optional<std::filesystem::path> app_group_dir = std::nullopt;
    std::filesystem::path config_home = {};
    // An access token is no longer handed out this long before it expires (at most half its
    // lifetime), so that it does not run out on its way to the server.
    std::chrono::seconds refresh_margin = std::chrono::seconds(60);
    std::chrono::milliseconds lock_retry_interval = std::chrono::milliseconds(50);
    // Tries before a refresh gives up on a lock that another program holds: about a minute,
    // longer than one refresh can take.
    int lock_attempts = 1200;
    // How long a sign-in waits for the browser's redirect.
    std::chrono::milliseconds sign_in_timeout = std::chrono::minutes(10);
  };

  struct Services {
    platform::MainLoop& loop;
    net::HttpClient& http;
    platform::TimerMaker& timers;
    platform::Log& log;
    WallClock clock;
  };

  OAuthClient(Services services, Settings settings);
  ~OAuthClient() override;
  OAuthClient(const OAuthClient&) = delete;
  OAuthClient& operator=(const OAuthClient&) = delete;

  void setHavingAppExtensionWithAppGroup(const std::string& app_group) override;
  void initWithClientID(const NerovaAuthConfiguration& configuration) override;
  void getOAuth2Token(TokenCallback callback) override;
  void accessTokenRefused(const std::string& token) override;
  bool isUserSignedIn() override;
  std::optional<util::Json> getDCLInfoForCurrentUser() override;
  std::optional<CurrentUser> getCurrentUser() override;
  void revokeAccessToken(RevokeCallback callback) override;
  void presentSignIn(AuthorizationAgent& agent, TokenCallback callback) override;

  // Where the sign-in is kept; nothing until the component is configured.
  const TokenStore* store() const { return store_ ? &*store_ : nullptr; }

 private:
  static constexpr std::string_view kNotConfigured = "the sign-in component is not configured";

  // `f` wrapped so that it does nothing once this client is gone.
  template <typename F>
  auto guarded(F f);
  void answer(const TokenCallback& callback, std::optional<std::string> token,
              std::optional<std::string> error);
  void postForm(std::string_view path, std::vector<net::FormField> fields,
                net::HttpClient::Completion completion);
  // Runs `then` with the store's lock, or without it (null, and why) once waiting is over.
  void withStoreLock(std::function<void(std::shared_ptr<FileLock> lock, std::string error)> then);

  void startRefresh();
  void onRefreshReply(StoredSignIn sign_in, std::shared_ptr<FileLock> lock,
                      const net::HttpResponse& response);
  void finishRefresh(std::optional<std::string> token, std::optional<std::string> error);

  // Hands the sign-in's answer to its caller; the ended flow lives until then.
  void endSignIn(const TokenCallback& callback, std::optional<std::string> token,
                 std::optional<std::string> error);

  bool isFresh(const StoredSignIn& sign_in) const;
  std::chrono::system_clock::time_point useUntil(std::optional<std::int64_t> expires_in) const;

  Services services_;
  const Settings settings_;
  std::optional<std::string> app_group_;
  std::optional<NerovaAuthConfiguration> configuration_;
  std::optional<TokenStore> store_;
  std::vector<TokenCallback> token_waiters_;
  // An access token the server refused; held only in memory, compared, never logged.
  std::string refused_access_token_;
  std::map<int, std::unique_ptr<FileLock::Wait>> lock_waits_;
  int next_lock_wait_ = 0;
  std::unique_ptr<AuthorizationCodeFlow> sign_in_;  // while a sign-in runs
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <typename F>
inline auto OAuthClient::guarded(F f) {
  return whileAlive(alive_, std::move(f));
}

}  // namespace session
