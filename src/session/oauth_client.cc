#include "session/oauth_client.h"

#include <algorithm>

#include "session/loopback_listener.h"
#include "session/pkce.h"
#include "util/base64.h"
#include "util/json.h"

namespace session {
namespace {

constexpr std::string_view kAuthPath = "/oauth/v2/auth";
constexpr std::string_view kTokenPath = "/oauth/v2/token";
constexpr std::string_view kRevokePath = "/oauth/v2/token/revoke";
constexpr std::string_view kUserInfoPath = "/oauth/user/info";
constexpr std::string_view kRedirectPath = "/callback";
constexpr std::string_view kTokenScheme = "Nerova-oauthtoken ";
// Used when a token reply does not say how long the token lasts.
constexpr std::int64_t kAssumedLifetimeSeconds = 300;

constexpr std::string_view kNotConfigured = "the sign-in component is not configured";
constexpr std::string_view kNotSignedIn = "no user is signed in";

struct TokenReply {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_in;
  std::optional<std::string> location;
};

std::optional<std::string> stringField(const util::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<TokenReply> parseTokenReply(const std::string& body) {
  const auto json = util::parseJson(body);
  if (!json || !json->is_object()) {
    return std::nullopt;
  }
  auto access_token = stringField(*json, "access_token");
  if (!access_token || access_token->empty()) {
    return std::nullopt;
  }
  TokenReply reply;
  reply.access_token = std::move(*access_token);
  reply.refresh_token = stringField(*json, "refresh_token");
  reply.location = stringField(*json, "location");
  if (const auto expires = json->find("expires_in");
      expires != json->end() && expires->is_number_integer() && expires->get<std::int64_t>() > 0) {
    reply.expires_in = expires->get<std::int64_t>();
  }
  return reply;
}

// The OAuth error code of a refusal, when it is one.
std::optional<std::string> oauthError(const std::string& body) {
  const auto json = util::parseJson(body);
  if (!json || !json->is_object()) {
    return std::nullopt;
  }
  return stringField(*json, "error");
}

// An error code from a server or a redirect, fit to be shown: OAuth codes are short words of
// letters and "_"; anything else is not repeated.
std::string describeErrorCode(const std::string& code) {
  const bool plain =
      !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      });
  return plain ? code : "unrecognised error";
}

std::optional<std::string> fieldOf(const std::vector<net::FormField>& fields,
                                   std::string_view name) {
  for (const auto& field : fields) {
    if (field.name == name) {
      return field.value;
    }
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) {
      text += separator;
    }
    text += part;
  }
  return text;
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') {
    url.pop_back();
  }
  return url;
}

LoopbackListener::Reply page(int status, std::string_view text) {
  return {status, "<!doctype html><meta charset=\"utf-8\"><title>Keyrona</title><p>" +
                      std::string(text) + "</p>"};
}

}  // namespace

// One sign-in from the authorization request to the stored tokens.
struct OAuthClient::SignInAttempt {
  TokenCallback callback;
  PkcePair pkce;
  std::string state;
  std::string redirect_uri;
  std::unique_ptr<LoopbackListener> listener;
  std::unique_ptr<platform::Timer> timeout;
  bool redirected = false;
  bool ended = false;
};

OAuthClient::OAuthClient(Services services, Settings settings)
    : services_(std::move(services)), settings_(std::move(settings)) {}

OAuthClient::~OAuthClient() = default;

template <typename F>
auto OAuthClient::guarded(F f) {
  return [alive = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... args) mutable {
    if (alive.lock()) {
      f(std::forward<decltype(args)>(args)...);
    }
  };
}

void OAuthClient::setHavingAppExtensionWithAppGroup(const std::string& app_group) {
  app_group_ = app_group;
}

void OAuthClient::initWithClientID(const NerovaAuthConfiguration& configuration) {
  configuration_ = configuration;
  const std::string group = app_group_.value_or(configuration.service);
  store_.emplace(settings_.app_group_dir.value_or(settings_.config_home / group));
}

void OAuthClient::answer(const TokenCallback& callback, std::optional<std::string> token,
                         std::optional<std::string> error) {
  services_.loop.post(
      [callback, token = std::move(token), error = std::move(error)] { callback(token, error); });
}

void OAuthClient::postForm(std::string_view path, std::vector<net::FormField> fields,
                           net::HttpClient::Completion completion) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = withoutTrailingSlash(settings_.accounts_url) + std::string(path);
  request.headers = {{"Content-Type", std::string(net::kFormContentType)}};
  request.body = net::formEncode(fields);
  services_.http.send(std::move(request), guarded(std::move(completion)));
}

bool OAuthClient::isFresh(const StoredSignIn& sign_in) const {
  return !sign_in.access_token.empty() && services_.clock() < sign_in.use_until;
}

std::chrono::system_clock::time_point OAuthClient::useUntil(
    std::optional<std::int64_t> expires_in) const {
  const auto lifetime = std::chrono::seconds(expires_in.value_or(kAssumedLifetimeSeconds));
  const auto margin = std::min<std::chrono::seconds>(settings_.refresh_margin, lifetime / 2);
  return services_.clock() + lifetime - margin;
}

// ---- Locking ----

void OAuthClient::withStoreLock(
    std::function<void(std::shared_ptr<FileLock> lock, std::string error)> then) {
  if (auto error = store_->ensureDirectory()) {
    then(nullptr, *error);
    return;
  }
  const int id = ++next_lock_wait_;
  LockWait& wait = lock_waits_[id];
  wait.timer = services_.timers.create();
  wait.attempts_left = settings_.lock_attempts;
  wait.then = std::move(then);
  attemptLock(id);
}

void OAuthClient::attemptLock(int wait_id) {
  const auto found = lock_waits_.find(wait_id);
  if (found == lock_waits_.end()) {
    return;
  }
  auto attempt = FileLock::tryAcquire(store_->lockPath());
  if (!attempt.lock && attempt.busy && --found->second.attempts_left > 0) {
    found->second.timer->startSingleShot(settings_.lock_retry_interval,
                                         guarded([this, wait_id] { attemptLock(wait_id); }));
    return;
  }
  auto then = std::move(found->second.then);
  lock_waits_.erase(found);
  if (attempt.lock) {
    then(std::make_shared<FileLock>(std::move(*attempt.lock)), "");
  } else {
    then(nullptr, attempt.busy ? "another program kept the sign-in locked" : attempt.error);
  }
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
  token_waiters_.push_back(std::move(callback));
  if (token_waiters_.size() == 1) {
    startRefresh();
  }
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
  const auto reply = response.status == 200 ? parseTokenReply(response.body) : std::nullopt;
  if (!reply) {
    finishRefresh(std::nullopt, "the accounts server refused to refresh the access token (HTTP " +
                                    std::to_string(response.status) + ")");
    return;
  }
  sign_in.access_token = reply->access_token;
  sign_in.use_until = useUntil(reply->expires_in);
  if (reply->refresh_token && !reply->refresh_token->empty()) {
    sign_in.refresh_token = *reply->refresh_token;
  }
  if (reply->location) {
    sign_in.location = reply->location;
  }
  if (auto error = store_->save(sign_in)) {
    services_.log.line("Cannot save the sign-in: " + *error);
  }
  lock.reset();
  finishRefresh(sign_in.access_token, std::nullopt);
}

void OAuthClient::finishRefresh(std::optional<std::string> token,
                                std::optional<std::string> error) {
  std::vector<TokenCallback> waiters;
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
    user.profile_image_data = util::base64Decode(*sign_in->profile.picture_base64);
  }
  return user;
}

// ---- Sign-out ----

void OAuthClient::revokeAccessToken(RevokeCallback callback) {
  if (!store_) {
    services_.loop.post([callback] { callback(std::nullopt); });
    return;
  }
  // The local sign-in goes first, so that every program sees the user signed out at once, even
  // when the server cannot be reached; the lock keeps a refresh from writing it back.
  withStoreLock([this, callback](std::shared_ptr<FileLock> lock, std::string) {
    const auto sign_in = store_->load();
    auto removed = store_->remove();
    lock.reset();
    if (removed) {
      services_.loop.post([callback, removed] { callback(removed); });
      return;
    }
    if (!sign_in) {
      services_.loop.post([callback] { callback(std::nullopt); });
      return;
    }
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

// ---- Sign-in ----

void OAuthClient::presentSignIn(AuthorizationAgent& agent, TokenCallback callback) {
  if (!store_) {
    answer(callback, std::nullopt, std::string(kNotConfigured));
    return;
  }
  if (sign_in_) {
    answer(callback, std::nullopt, "a sign-in is already in progress");
    return;
  }
  auto attempt = std::make_shared<SignInAttempt>();
  attempt->callback = std::move(callback);
  attempt->pkce = makePkcePair();
  attempt->state = randomUrlSafeText(16);
  std::string error;
  const std::weak_ptr<SignInAttempt> weak = attempt;
  attempt->listener = LoopbackListener::open(
      services_.loop, std::string(kRedirectPath),
      [this, weak, alive = std::weak_ptr<bool>(alive_)](const std::vector<net::FormField>& query) {
        const auto current = weak.lock();
        if (!alive.lock() || !current) {
          return page(404, "Not found.");
        }
        int status = 200;
        auto text = onRedirect(current, query, status);
        return page(status, text);
      },
      error);
  if (!attempt->listener) {
    answer(attempt->callback, std::nullopt, "cannot start the sign-in: " + error);
    return;
  }
  attempt->redirect_uri = attempt->listener->redirectUri();
  attempt->timeout = services_.timers.create();
  attempt->timeout->startSingleShot(settings_.sign_in_timeout, guarded([this, weak] {
                                      if (auto current = weak.lock()) {
                                        endSignIn(current, std::nullopt, "the sign-in timed out");
                                      }
                                    }));
  sign_in_ = attempt;
  agent.open(authorizationUrl(*attempt), attempt->redirect_uri,
             guarded([this, weak](std::string failure) {
               const auto current = weak.lock();
               if (current && !current->redirected) {
                 endSignIn(current, std::nullopt, std::move(failure));
               }
             }));
}

std::string OAuthClient::authorizationUrl(const SignInAttempt& attempt) const {
  const std::vector<net::FormField> query = {
      {"response_type", "code"},
      {"client_id", configuration_->client_id},
      {"scope", joined(configuration_->scope, " ")},
      {"redirect_uri", attempt.redirect_uri},
      {"state", attempt.state},
      {"code_challenge", attempt.pkce.challenge},
      {"code_challenge_method", "S256"},
      {"access_type", "offline"},
  };
  return withoutTrailingSlash(settings_.accounts_url) + std::string(kAuthPath) + "?" +
         net::formEncode(query);
}

std::string OAuthClient::onRedirect(const std::shared_ptr<SignInAttempt>& attempt,
                                    const std::vector<net::FormField>& query, int& status) {
  if (attempt->ended) {
    status = 400;
    return "This sign-in has already ended.";
  }
  attempt->redirected = true;
  const auto state = fieldOf(query, "state");
  if (!state || !equalsConstantTime(*state, attempt->state)) {
    endSignIn(attempt, std::nullopt, "the sign-in answer does not belong to this sign-in");
    status = 400;
    return "This sign-in was not started by Keyrona.";
  }
  if (const auto error = fieldOf(query, "error")) {
    endSignIn(attempt, std::nullopt,
              "the accounts server refused the sign-in: " + describeErrorCode(*error));
    return "The sign-in was refused. You can close this window.";
  }
  const auto code = fieldOf(query, "code");
  if (!code || code->empty()) {
    endSignIn(attempt, std::nullopt, "the accounts server sent no authorization code");
    status = 400;
    return "The sign-in answer is incomplete.";
  }
  redeemCode(attempt, *code);
  return "Keyrona received the sign-in. You can close this window.";
}

void OAuthClient::redeemCode(const std::shared_ptr<SignInAttempt>& attempt,
                             const std::string& code) {
  std::vector<net::FormField> fields = {{"grant_type", "authorization_code"},
                                        {"code", code},
                                        {"redirect_uri", attempt->redirect_uri},
                                        {"client_id", configuration_->client_id},
                                        {"code_verifier", attempt->pkce.verifier}};
  postForm(kTokenPath, std::move(fields), [this, attempt](const net::HttpResponse& response) {
    if (attempt->ended) {
      return;
    }
    if (!response.completed) {
      endSignIn(attempt, std::nullopt, "cannot reach the accounts server: " + response.error);
      return;
    }
    const auto reply = response.status == 200 ? parseTokenReply(response.body) : std::nullopt;
    if (!reply || !reply->refresh_token || reply->refresh_token->empty()) {
      const auto code_text = oauthError(response.body);
      endSignIn(attempt, std::nullopt,
                "the accounts server refused the authorization code (HTTP " +
                    std::to_string(response.status) +
                    (code_text ? ", " + describeErrorCode(*code_text) : std::string()) + ")");
      return;
    }
    StoredSignIn sign_in;
    sign_in.client_id = configuration_->client_id;
    sign_in.access_token = reply->access_token;
    sign_in.use_until = useUntil(reply->expires_in);
    sign_in.refresh_token = *reply->refresh_token;
    sign_in.location = reply->location;
    fetchProfile(attempt, std::move(sign_in));
  });
}

void OAuthClient::fetchProfile(const std::shared_ptr<SignInAttempt>& attempt,
                               StoredSignIn sign_in) {
  net::HttpRequest request;
  request.url = withoutTrailingSlash(settings_.accounts_url) + std::string(kUserInfoPath);
  request.headers = {{"Authorization", std::string(kTokenScheme) + sign_in.access_token}};
  services_.http.send(
      std::move(request),
      guarded([this, attempt, sign_in = std::move(sign_in)](const net::HttpResponse& response) {
        if (attempt->ended) {
          return;
        }
        StoredSignIn complete = sign_in;
        const auto json = response.completed && response.status == 200
                              ? util::parseJson(response.body)
                              : std::nullopt;
        if (json && json->is_object()) {
          complete.profile.email = stringField(*json, "email");
          complete.profile.name = stringField(*json, "name");
          complete.profile.picture_base64 = stringField(*json, "picture");
        } else {
          // The sign-in stands without a profile; the user's name and picture stay unknown.
          services_.log.line("Cannot fetch the user's profile" +
                             (response.completed ? " (HTTP " + std::to_string(response.status) + ")"
                                                 : ": " + response.error));
        }
        storeSignIn(attempt, std::move(complete));
      }));
}

void OAuthClient::storeSignIn(const std::shared_ptr<SignInAttempt>& attempt, StoredSignIn sign_in) {
  // Under the lock, so that a refresh of an earlier sign-in in another program cannot
  // overwrite this one; saved even when the lock could not be had.
  withStoreLock(
      [this, attempt, sign_in = std::move(sign_in)](std::shared_ptr<FileLock>, std::string) {
        if (attempt->ended) {
          return;
        }
        if (auto error = store_->save(sign_in)) {
          endSignIn(attempt, std::nullopt, "cannot save the sign-in: " + *error);
          return;
        }
        endSignIn(attempt, sign_in.access_token, std::nullopt);
      });
}

void OAuthClient::endSignIn(const std::shared_ptr<SignInAttempt>& attempt,
                            std::optional<std::string> token, std::optional<std::string> error) {
  if (attempt->ended) {
    return;
  }
  attempt->ended = true;
  attempt->timeout->stop();
  if (sign_in_ == attempt) {
    sign_in_.reset();
  }
  // The attempt, and its listener with the reply page it may still be sending, lives until
  // the callback has run.
  services_.loop.post([attempt, token = std::move(token), error = std::move(error)] {
    attempt->callback(token, error);
    attempt->listener.reset();
  });
}

}  // namespace session
