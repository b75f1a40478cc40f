#include "session/authorization_code_flow.h"

#include "session/accounts_protocol.h"
#include "session/while_alive.h"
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

AuthorizationCodeFlow::AuthorizationCodeFlow(Services services, Settings settings,
                                             Completion completion)
    : services_(services),
      settings_(std::move(settings)),
      completion_(std::move(completion)),
      pkce_(makePkcePair()),
      state_(randomUrlSafeText(16)) {}

AuthorizationCodeFlow::~AuthorizationCodeFlow() = default;

std::unique_ptr<AuthorizationCodeFlow> AuthorizationCodeFlow::open(Services services,
                                                                   Settings settings,
                                                                   Completion completion,
                                                                   std::string& error) {
  std::unique_ptr<AuthorizationCodeFlow> flow(
      new AuthorizationCodeFlow(services, std::move(settings), std::move(completion)));
  // The listener is the flow's own and takes no request once closed; the check covers a reply
  // page being made while the flow goes away.
  flow->listener_ = LoopbackListener::open(
      services.loop, std::string(kRedirectPath),
      [self = flow.get(),
       alive = std::weak_ptr<bool>(flow->alive_)](const std::vector<net::FormField>& query) {
        return alive.lock() ? self->onRedirect(query) : page(404, "Not found.");
      },
      error);
  if (!flow->listener_) {
    return nullptr;
  }
  flow->redirect_uri_ = flow->listener_->redirectUri();
  flow->timeout_ = services.timers.create();
  return flow;
}

void AuthorizationCodeFlow::start(AuthorizationAgent& agent) {
  // The timer is the flow's own: destroyed with it, it never fires.
  timeout_->startSingleShot(settings_.timeout,
                            [this] { end(std::nullopt, "the sign-in timed out"); });
  agent.open(authorizationUrl(), redirect_uri_, whileAlive(alive_, [this](std::string failure) {
               if (!redirected_) {
                 end(std::nullopt, std::move(failure));
               }
             }));
}

std::string AuthorizationCodeFlow::authorizationUrl() const {
  const std::vector<net::FormField> query = {
      {"response_type", "code"},
      {"client_id", settings_.client_id},
      {"scope", joined(settings_.scope, " ")},
      {"redirect_uri", redirect_uri_},
      {"state", state_},
      {"code_challenge", pkce_.challenge},
      {"code_challenge_method", "S256"},
      {"access_type", "offline"},
  };
  return withoutTrailingSlash(settings_.accounts_url) + std::string(kAuthPath) + "?" +
         net::formEncode(query);
}

LoopbackListener::Reply AuthorizationCodeFlow::onRedirect(
    const std::vector<net::FormField>& query) {
  if (ended_) {
    return page(400, "This sign-in has already ended.");
  }
  redirected_ = true;
  const auto state = fieldOf(query, "state");
  if (!state || !equalsConstantTime(*state, state_)) {
    end(std::nullopt, "the sign-in answer does not belong to this sign-in");
    return page(400, "This sign-in was not started by Keyrona.");
  }
  if (const auto error = fieldOf(query, "error")) {
    end(std::nullopt, "the accounts server refused the sign-in: " + describeErrorCode(*error));
    return page(200, "The sign-in was refused. You can close this window.");
  }
  const auto code = fieldOf(query, "code");
  if (!code || code->empty()) {
    end(std::nullopt, "the accounts server sent no authorization code");
    return page(400, "The sign-in answer is incomplete.");
  }
  redeemCode(*code);
  return page(200, "Keyrona received the sign-in. You can close this window.");
}

void AuthorizationCodeFlow::redeemCode(const std::string& code) {
  const std::vector<net::FormField> fields = {{"grant_type", "authorization_code"},
                                              {"code", code},
                                              {"redirect_uri", redirect_uri_},
                                              {"client_id", settings_.client_id},
                                              {"code_verifier", pkce_.verifier}};
  services_.http.send(
      formPost(settings_.accounts_url, kTokenPath, fields),
      whileAlive(alive_, [this](const net::HttpResponse& response) {
        if (ended_) {
          return;
        }
        if (!response.completed) {
          end(std::nullopt, "cannot reach the accounts server: " + response.error);
          return;
        }
        const auto reply = response.status == 200 ? parseTokenReply(response.body) : std::nullopt;
        if (!reply || !reply->refresh_token || reply->refresh_token->empty()) {
          const auto code_text = oauthError(response.body);
          end(std::nullopt, "the accounts server refused the authorization code (HTTP " +
                                std::to_string(response.status) +
                                (code_text ? ", " + describeErrorCode(*code_text) : std::string()) +
                                ")");
          return;
        }
        StoredSignIn sign_in;
        sign_in.client_id = settings_.client_id;
        sign_in.access_token = reply->access_token;
        sign_in.use_until = settings_.use_until(reply->expires_in);
        sign_in.refresh_token = *reply->refresh_token;
        sign_in.location = reply->location;
        fetchProfile(std::move(sign_in));
      }));
}

void AuthorizationCodeFlow::fetchProfile(StoredSignIn sign_in) {
  net::HttpRequest request;
  request.url = withoutTrailingSlash(settings_.accounts_url) + std::string(kUserInfoPath);
  request.headers = {{"Authorization", std::string(kTokenScheme) + sign_in.access_token}};
  services_.http.send(
      std::move(request),
      whileAlive(alive_, [this, sign_in = std::move(sign_in)](const net::HttpResponse& response) {
        if (ended_) {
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
        storeSignIn(std::move(complete));
      }));
}

void AuthorizationCodeFlow::storeSignIn(StoredSignIn sign_in) {
  // Under the lock, so that a refresh of an earlier sign-in in another program cannot
  // overwrite this one; saved even when the lock could not be had.
  settings_.with_store_lock(whileAlive(alive_, [this, sign_in = std::move(sign_in)] {
    if (ended_) {
      return;
    }
    if (auto error = settings_.save(sign_in)) {
      end(std::nullopt, "cannot save the sign-in: " + *error);
      return;
    }
    end(sign_in.access_token, std::nullopt);
  }));
}

void AuthorizationCodeFlow::end(std::optional<std::string> token,
                                std::optional<std::string> error) {
  if (ended_) {
    return;
  }
  ended_ = true;
  timeout_->stop();
  const auto completion = std::move(completion_);
  completion(std::move(token), std::move(error));
}

}  // namespace session
