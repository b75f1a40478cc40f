/*
 * Implements NerovaAuth over a shared TokenStore, an HTTP client and file locks. Every answer goes
 * through `answer` or a posted lambda, so callbacks run later on the main loop. A token request
 * reads the store and answers from it while the token is fresh. Otherwise the caller joins
 * token_waiters_, and the first waiter starts a refresh that takes the store lock, reads the store
 * again, posts the refresh grant, saves the result and answers the whole queue. Sign-in is
 * delegated to an AuthorizationCodeFlow given callbacks into this client; sign-out removes the
 * stored sign-in under the lock before asking the server to revoke the refresh token.
 */
#include "session/oauth_client.h"

#include <algorithm>

#include "session/accounts_protocol.h"
#include "session/authorization_code_flow.h"
#include "util/base64.h"
#include "util/json.h"

namespace session {
namespace {

// Used when a token reply does not say how long the token lasts.
constexpr std::int64_t kAssumedLifetimeSeconds = 300;

constexpr std::string_view kNotSignedIn = "no user is signed in";

}  // namespace

OAuthClient::OAuthClient(Services services, Settings settings)
    : services_(std::move(services)), settings_(std::move(settings)) {}

OAuthClient::~OAuthClient() = default;

void OAuthClient::setHavingAppExtensionWithAppGroup(const std::string& app_group) {
  app_group_ = app_group;
}

void OAuthClient::initWithClientID(const NerovaAuthConfiguration& configuration) {
  configuration_ = configuration;
  // The directory is Settings.app_group_dir when set, else config_home joined with the app group
  // (or the configuration's service when there is none). The app group therefore counts only when
  // it is set before this call, and calling this again replaces the store.
  const std::string group = app_group_.value_or(configuration.service);
  store_.emplace(settings_.app_group_dir.value_or(settings_.config_home / group));
}

void OAuthClient::answer(const TokenCallback& callback, std::optional<std::string> token,
                         std::optional<std::string> error) {
  // Even an answer known at once is posted, so the caller's code after its request always runs
  // before the callback.
  services_.loop.post(
      [callback, token = std::move(token), error = std::move(error)] { callback(token, error); });
}

void OAuthClient::postForm(std::string_view path, std::vector<net::FormField> fields,
                           net::HttpClient::Completion completion) {
  services_.http.send(formPost(settings_.accounts_url, path, fields),
                      guarded(std::move(completion)));
}

bool OAuthClient::isFresh(const StoredSignIn& sign_in) const {
  // A token the server refused counts as stale even within its time, so the next request refreshes
  // it.
  return !sign_in.access_token.empty() && sign_in.access_token != refused_access_token_ &&
         services_.clock() < sign_in.use_until;
}

std::chrono::system_clock::time_point OAuthClient::useUntil(
    std::optional<std::int64_t> expires_in) const {
  const auto lifetime = std::chrono::seconds(expires_in.value_or(kAssumedLifetimeSeconds));
  // With expires_in 3600 and the default 60 s margin, the token is used until now + 3540 s. With
  // expires_in 100 the margin shrinks to 50, so until now + 50 s. With no expires_in it is 300 s
  // less 60, so now + 240 s.
  const auto margin = std::min<std::chrono::seconds>(settings_.refresh_margin, lifetime / 2);
  return services_.clock() + lifetime - margin;
}

// ---- Locking ----

void OAuthClient::withStoreLock(
    std::function<void(std::shared_ptr<FileLock> lock, std::string error)> then) {
  // Without its directory the lock file cannot be created; in that case `then` runs at once rather
  // than posted.
  if (auto error = store_->ensureDirectory()) {
    then(nullptr, *error);
    return;
  }
  // Each wait is owned by lock_waits_ under a fresh id, so destroying the client destroys pending
  // waits and their callbacks never run.
  const int id = ++next_lock_wait_;
  auto& wait = lock_waits_[id];
  wait = FileLock::waitFor(
      store_->lockPath(), services_.timers,
      {.interval = settings_.lock_retry_interval, .attempts = settings_.lock_attempts},
      [this, id, then = std::move(then)](FileLockAttempt attempt) {
        // The entry is erased before `then` runs, so `then` may itself start another lock wait.
        const auto done = std::move(then);
        lock_waits_.erase(id);
        if (attempt.lock) {
          done(std::make_shared<FileLock>(std::move(*attempt.lock)), "");
        } else {
          done(nullptr, attempt.busy ? "another program kept the sign-in locked" : attempt.error);
        }
      });
  // The first try happens inside start and may end the wait and erase its entry, so `wait` is not
  // used after this.
  wait->start();
}

// ---- Sign-in ----

void OAuthClient::presentSignIn(AuthorizationAgent& agent, TokenCallback callback) {
  if (!store_) {
    answer(callback, std::nullopt, std::string(kNotConfigured));
    return;
  }
  // Only one flow may run at a time; endSignIn clears sign_in_.
  if (sign_in_) {
    answer(callback, std::nullopt, "a sign-in is already in progress");
    return;
  }
  // The flow runs these only while this client owns it, before it ends.
  AuthorizationCodeFlow::Settings flow;
  flow.accounts_url = settings_.accounts_url;
  flow.client_id = configuration_->client_id;
  flow.scope = configuration_->scope;
  flow.timeout = settings_.sign_in_timeout;
  flow.use_until = [this](std::optional<std::int64_t> expires_in) { return useUntil(expires_in); };
  flow.with_store_lock = [this](std::function<void()> then) {
    withStoreLock([then = std::move(then)](std::shared_ptr<FileLock>, std::string) { then(); });
  };
  flow.save = [this](const StoredSignIn& sign_in) { return store_->save(sign_in); };
  std::string error;
  sign_in_ = AuthorizationCodeFlow::open(
      {services_.loop, services_.http, services_.timers, services_.log}, std::move(flow),
      [this, callback](std::optional<std::string> token, std::optional<std::string> failure) {
        endSignIn(callback, std::move(token), std::move(failure));
      },
      error);
  if (!sign_in_) {
    answer(callback, std::nullopt, "cannot start the sign-in: " + error);
    return;
  }
  sign_in_->start(agent);
}

void OAuthClient::endSignIn(const TokenCallback& callback, std::optional<std::string> token,
                            std::optional<std::string> error) {
  // A new sign-in may start at once. The ended flow, and its listener with the reply page it
  // may still be sending, lives until the callback has run.
  std::shared_ptr<AuthorizationCodeFlow> ended = std::move(sign_in_);
  services_.loop.post([ended, callback, token = std::move(token), error = std::move(error)] {
    callback(token, error);
  });
}

// ---- Tokens ----

void OAuthClient::getOAuth2Token(TokenCallback callback) {
  if (!store_) {
    answer(callback, std::nullopt, std::string(kNotConfigured));
    return;
  }
  const auto sign_in = store_->load();
  if (!sign_in) {
    answer(callback, std::nullopt, std::string(kNotSignedIn));
    return;
  }
  if (isFresh(*sign_in)) {
    answer(callback, sign_in->access_token, std::nullopt);
    return;
  }
  // If three callers arrive while the token is stale, the first starts one refresh, the other two
  // only queue, and all three get its result.
  token_waiters_.push_back(std::move(callback));
  if (token_waiters_.size() == 1) {
    startRefresh();
  }
}

void OAuthClient::accessTokenRefused(const std::string& token) {
  // Only the latest refused token is remembered; a refreshed token differs from it and is handed
  // out normally.
  refused_access_token_ = token;
}

void OAuthClient::startRefresh() {
  withStoreLock([this](std::shared_ptr<FileLock> lock, std::string error) {
    if (!lock) {
      finishRefresh(std::nullopt, "cannot refresh the access token: " + error);
      return;
    }
    // Another program may have refreshed, or signed the user out, while we waited.
    auto sign_in = store_->load();
    if (!sign_in) {
      finishRefresh(std::nullopt, std::string(kNotSignedIn));
      return;
    }
    if (isFresh(*sign_in)) {
      finishRefresh(sign_in->access_token, std::nullopt);
      return;
    }
    std::vector<net::FormField> fields = {{"grant_type", "refresh_token"},
                                          {"refresh_token", sign_in->refresh_token},
                                          {"client_id", configuration_->client_id}};
    // The lock is captured into the completion, so it stays held through the HTTP request until
    // onRefreshReply releases it.
    postForm(kTokenPath, std::move(fields),
             [this, sign_in = *sign_in, lock](const net::HttpResponse& response) {
               onRefreshReply(sign_in, lock, response);
             });
  });
}

void OAuthClient::onRefreshReply(StoredSignIn sign_in, std::shared_ptr<FileLock> lock,
                                 const net::HttpResponse& response) {
  if (!response.completed) {
    finishRefresh(std::nullopt, "cannot reach the accounts server: " + response.error);
    return;
  }
  if (response.status == 400 && oauthError(response.body) == "invalid_grant") {
    // The grant was revoked or has expired: this sign-in is over for every program.
    if (auto error = store_->remove()) {
      services_.log.line("Cannot remove the sign-in: " + *error);
    }
    finishRefresh(std::nullopt, "the accounts server ended the sign-in; sign in again");
    return;
  }
  // Any other reply, including a 200 whose body does not parse, answers an error and leaves the
  // stored sign-in as it was.
  const auto reply = response.status == 200 ? parseTokenReply(response.body) : std::nullopt;
  if (!reply) {
    finishRefresh(std::nullopt, "the accounts server refused to refresh the access token (HTTP " +
                                    std::to_string(response.status) + ")");
    return;
  }
  sign_in.access_token = reply->access_token;
  sign_in.use_until = useUntil(reply->expires_in);
  // A reply without a refresh token, or with an empty one, keeps the old one; a reply without a
  // location keeps the stored location.
  if (reply->refresh_token && !reply->refresh_token->empty()) {
    sign_in.refresh_token = *reply->refresh_token;
  }
  if (reply->location) {
    sign_in.location = reply->location;
  }
  // A failed save is only logged: callers still get the new token, while the store keeps the old
  // sign-in.
  if (auto error = store_->save(sign_in)) {
    services_.log.line("Cannot save the sign-in: " + *error);
  }
  // The lock is released before the answers go out, so other programs can read the new sign-in at
  // once.
  lock.reset();
  finishRefresh(sign_in.access_token, std::nullopt);
}

void OAuthClient::finishRefresh(std::optional<std::string> token,
                                std::optional<std::string> error) {
  std::vector<TokenCallback> waiters;
  // The queue is swapped out first, so a request made after this starts a new refresh.
  waiters.swap(token_waiters_);
  for (const auto& waiter : waiters) {
    answer(waiter, token, error);
  }
}

// ---- Questions about the signed-in user ----

bool OAuthClient::isUserSignedIn() {
  return store_ && store_->load().has_value();
}

std::optional<util::Json> OAuthClient::getDCLInfoForCurrentUser() {
  const auto sign_in = store_ ? store_->load() : std::nullopt;
  if (!sign_in) {
    return std::nullopt;
  }
  util::Json info = util::Json::object();
  if (sign_in->location) {
    info["location"] = *sign_in->location;
  }
  return info;
}

std::optional<CurrentUser> OAuthClient::getCurrentUser() {
  const auto sign_in = store_ ? store_->load() : std::nullopt;
  if (!sign_in) {
    return std::nullopt;
  }
  CurrentUser user;
  user.email = sign_in->profile.email;
  user.name = sign_in->profile.name;
  if (sign_in->profile.picture_base64) {
    // The stored picture is base64 text; callers get its decoded bytes.
    user.profile_image_data = util::base64Decode(*sign_in->profile.picture_base64);
  }
  return user;
}

// ---- Sign-out ----

void OAuthClient::revokeAccessToken(RevokeCallback callback) {
  if (!store_) {
    // When the component is unconfigured no one is signed in, so sign-out succeeds without error.
    services_.loop.post([callback] { callback(std::nullopt); });
    return;
  }
  // The local sign-in goes first, so that every program sees the user signed out at once, even
  // when the server cannot be reached; the lock keeps a refresh from writing it back.
  withStoreLock([this, callback](std::shared_ptr<FileLock> lock, std::string) {
    // A lock failure is ignored, so the store is read and removed even without the lock; the
    // sign-in is loaded first to keep its refresh token for the revoke request.
    const auto sign_in = store_->load();
    auto removed = store_->remove();
    lock.reset();
    // A failed removal is reported, and the server is not asked.
    if (removed) {
      services_.loop.post([callback, removed] { callback(removed); });
      return;
    }
    // No one was signed in, so there is nothing to revoke.
    if (!sign_in) {
      services_.loop.post([callback] { callback(std::nullopt); });
      return;
    }
    // The refresh token, not the access token, is sent for revocation.
    postForm(kRevokePath,
             {{"token", sign_in->refresh_token}, {"client_id", configuration_->client_id}},
             [callback](const net::HttpResponse& response) {
               if (!response.completed) {
                 callback("cannot reach the accounts server: " + response.error);
               } else if (response.status != 200) {
                 callback("the accounts server refused the revocation (HTTP " +
                          std::to_string(response.status) + ")");
               } else {
                 callback(std::nullopt);
               }
             });
  });
}

}  // namespace session
