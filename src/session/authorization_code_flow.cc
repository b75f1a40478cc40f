#include "session/authorization_code_flow.h"

#include "session/accounts_protocol.h"
#include "util/json.h"

namespace session {
namespace {

constexpr std::string_view kRedirectPath = "/callback";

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

LoopbackListener::Reply page(int status, std::string_view text) {
  return {status, "<!doctype html><meta charset=\"utf-8\"><title>Keyrona</title><p>" +
                      std::string(text) + "</p>"};
}

}  // namespace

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
