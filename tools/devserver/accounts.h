#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/clock.h"
#include "devserver/exchange.h"
#include "devserver/result.h"
#include "devserver/vault_records.h"
#include "util/json.h"

namespace devserver {

// The accounts server's OAuth 2.0 state: authorization codes bound to a PKCE S256 challenge,
// grants (one refresh token each) and the access tokens issued under them. It approves the one
// seeded user at once, so that sign-in can be scripted. Failures carry the OAuth error code
// ("invalid_grant", ...) as their message. Thread-safe.
class Accounts {
 public:
  struct Settings {
    std::chrono::seconds access_token_lifetime{3600};
    std::optional<std::string> client_id;  // when set, the only client accepted
    // Browsers get a sign-in form (sign_in_form.h) instead of an approval at once.
    bool sign_in_form = false;
  };

  Accounts(const Clock& clock, UserProfile user, Settings settings);

  // The authorization endpoint: the URL to redirect to (carrying `code` and `state`, or an
  // OAuth error and `state`), or a Failure when there is no safe redirect URI to send it to.
  Result<std::string> authorize(const Params& params);
  // The failure with which authorize() would answer without a redirect, if any: an unsafe
  // redirect URI or a client that is not accepted.
  std::optional<Failure> refusal(const Params& params) const;
  // The redirect with which the user turns the authorization request down ("access_denied").
  Result<std::string> deny(const Params& params);

  const Settings& settings() const { return settings_; }
  const std::string& userEmail() const { return user_.email; }
  // The token endpoint: authorization_code (with the code verifier) or refresh_token.
  Result<util::Json> token(const Params& params);
  // Ends the grant that `token` (a refresh token, or an access token of the grant) belongs to.
  // Unknown tokens are accepted silently, as revocation allows.
  Result<util::Json> revoke(const Params& params);

  bool isValidAccessToken(std::string_view token) const;
  Result<util::Json> userInfo(std::string_view access_token) const;

  // Makes every access token expire now, so a client has to refresh.
  void expireAccessTokens();

 private:
  struct Code {
    std::string client_id;
    std::string redirect_uri;
    std::string challenge;
    std::chrono::steady_clock::time_point expires;
    std::optional<std::string> redeemed_grant;  // the refresh token it was exchanged for
  };
  struct Grant {
    std::string client_id;
  };
  struct AccessToken {
    std::string grant;  // the grant's refresh token
    std::chrono::steady_clock::time_point expires;
  };

  Result<util::Json> redeemCode(const Params& params);
  Result<util::Json> refresh(const Params& params);
  std::string issueAccessToken(const std::string& grant);
  void endGrant(const std::string& refresh_token);
  bool clientAccepted(std::string_view client_id) const;

  const Clock& clock_;
  const UserProfile user_;
  const Settings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, Code, std::less<>> codes_;
  std::map<std::string, Grant, std::less<>> grants_;
  std::map<std::string, AccessToken, std::less<>> access_tokens_;
};

// Base64url without padding of SHA-256 of `verifier`: the S256 code challenge.
std::string codeChallengeS256(std::string_view verifier);

// Whether `uri` may receive a redirect: a loopback http:// address or the "keyrona:" scheme.
bool isAllowedRedirectUri(std::string_view uri);

}  // namespace devserver
