/*
 * Serves the development server's OAuth endpoints: an authorization-code flow with S256 PKCE,
 * refresh tokens, revocation and user info for one fixed profile. authorize checks the client and
 * redirect URI, stores a random code with its challenge and a ten-minute expiry, and redirects
 * back with it. token either redeems that code once for a refresh token, which keys a grant, plus
 * an access token tied to that grant, or turns a refresh token into a new access token. Revoking
 * either kind of token ends the whole grant. mutex_ guards codes_, grants_ and access_tokens_, and
 * issueAccessToken and endGrant expect their callers to hold it.
 */
#include "devserver/accounts.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "devserver/form.h"
#include "util/base64.h"
#include "util/check.h"

namespace devserver {
namespace {

constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr std::chrono::minutes kCodeLifetime{10};

// Standard base64 made URL-safe with '-' and '_' and stripped of its '=' padding; 32 bytes encode
// to 44 characters ending in one '=', which leaves 43.
std::string base64Url(std::string_view bytes) {
  std::string text = util::base64Encode(bytes);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  text.erase(text.find_last_not_of('=') + 1);
  return text;
}

// 32 random bytes from OpenSSL, so every code, refresh token and access token is 43 URL-safe
// characters long.
std::string randomToken() {
  std::array<unsigned char, 32> bytes{};
  KEYRONA_CHECK(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1);
  return base64Url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// RFC 7636: 43 to 128 characters of [A-Z a-z 0-9 - . _ ~].
bool isValidVerifier(std::string_view verifier) {
  if (verifier.size() < 43 || verifier.size() > 128) {
    return false;
  }
  return std::all_of(verifier.begin(), verifier.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

std::string withQuery(std::string_view uri, std::string_view query) {
  std::string out(uri);
  out += uri.find('?') == std::string_view::npos ? '?' : '&';
  out += query;
  return out;
}

Failure oauthError(std::string_view code, int status = kBadRequest) {
  return Failure{status, std::string(code)};
}

}  // namespace

// The verifier's 32-byte SHA-256 digest in base64url, which is always 43 characters; that is why
// authorize accepts only challenges of that length.
std::string codeChallengeS256(std::string_view verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  KEYRONA_CHECK(EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(),
                           nullptr) == 1);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

bool isAllowedRedirectUri(std::string_view uri) {
  if (uri.find('#') != std::string_view::npos) {
    return false;
  }
  if (uri.rfind("keyrona:", 0) == 0) {
    return true;
  }
  for (const std::string_view loopback : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (uri.rfind(loopback, 0) == 0) {
      const auto rest = uri.substr(loopback.size());
      if (rest.empty() || rest[0] == ':' || rest[0] == '/' || rest[0] == '?') {
        return true;
      }
    }
  }
  return false;
}

Accounts::Accounts(const Clock& clock, UserProfile user, Settings settings)
    : clock_(clock), user_(std::move(user)), settings_(std::move(settings)) {}

bool Accounts::clientAccepted(std::string_view client_id) const {
  // With no client_id configured, any non-empty identifier is accepted; with one configured, only
  // an exact match is.
  return !client_id.empty() && (!settings_.client_id || *settings_.client_id == client_id);
}

std::optional<Failure> Accounts::refusal(const Params& params) const {
  const auto redirect_uri = paramValue(params, "redirect_uri");
  const auto client_id = paramValue(params, "client_id");
  // Without a trustworthy client and redirect URI the error goes to the browser, not a redirect.
  if (!redirect_uri || !isAllowedRedirectUri(*redirect_uri)) {
    return oauthError("invalid_request");
  }
  if (!client_id || !clientAccepted(*client_id)) {
    return oauthError("unauthorized_client");
  }
  return std::nullopt;
}

Result<std::string> Accounts::deny(const Params& params) {
  if (auto failure = refusal(params)) {
    return *failure;
  }
  const auto state = paramValue(params, "state");
  // refusal has already required redirect_uri, so it is present here; state is echoed back
  // percent-encoded when the request sent one.
  return withQuery(*paramValue(params, "redirect_uri"),
                   "error=access_denied" + (state ? "&state=" + percentEncode(*state) : ""));
}

Result<std::string> Accounts::authorize(const Params& params) {
  if (auto failure = refusal(params)) {
    return *failure;
  }
  const auto redirect_uri = paramValue(params, "redirect_uri");
  const auto client_id = paramValue(params, "client_id");
  const auto state = paramValue(params, "state");
  const std::string state_part = state ? "&state=" + percentEncode(*state) : "";
  // Once the client and redirect URI have passed, later errors go back to that URI as an error
  // query instead of as a failed reply.
  auto errorRedirect = [&](std::string_view error) -> Result<std::string> {
    return withQuery(*redirect_uri, "error=" + std::string(error) + state_part);
  };
  if (paramValue(params, "response_type") != "code") {
    return errorRedirect("unsupported_response_type");
  }
  const auto challenge = paramValue(params, "code_challenge");
  // Only a 43-character challenge, the length codeChallengeS256 produces, is accepted; a missing
  // or plain method is refused.
  if (!challenge || challenge->size() != 43 ||
      paramValue(params, "code_challenge_method") != "S256") {
    return errorRedirect("invalid_request");
  }
  const std::string code = randomToken();
  {
    std::lock_guard lock(mutex_);
    // The code starts unredeemed, and only the map insertion needs the lock.
    codes_[code] = Code{*client_id, *redirect_uri, *challenge, clock_.now() + kCodeLifetime, {}};
  }
  return withQuery(*redirect_uri, "code=" + percentEncode(code) + state_part);
}

Result<util::Json> Accounts::token(const Params& params) {
  const auto grant_type = paramValue(params, "grant_type");
  if (grant_type == "authorization_code") {
    return redeemCode(params);
  }
  if (grant_type == "refresh_token") {
    return refresh(params);
  }
  // A missing grant_type is a malformed request; one that is present but unknown is unsupported.
  return oauthError(grant_type ? "unsupported_grant_type" : "invalid_request");
}

Result<util::Json> Accounts::redeemCode(const Params& params) {
  const auto code = paramValue(params, "code");
  const auto redirect_uri = paramValue(params, "redirect_uri");
  const auto client_id = paramValue(params, "client_id");
  const auto verifier = paramValue(params, "code_verifier");
  if (!code || !redirect_uri || !client_id || !verifier) {
    return oauthError("invalid_request");
  }
  std::lock_guard lock(mutex_);
  const auto it = codes_.find(*code);
  if (it == codes_.end()) {
    return oauthError("invalid_grant");
  }
  // After a successful redemption the entry stays in codes_ with redeemed_grant set, so a second
  // use can be recognised.
  Code& entry = it->second;
  if (entry.redeemed_grant) {
    // A code used twice may have been stolen: end what the first use produced.
    endGrant(*entry.redeemed_grant);
    codes_.erase(it);
    return oauthError("invalid_grant");
  }
  // The client and redirect URI must match those given to authorize, and the verifier must hash to
  // the stored challenge before the ten-minute expiry.
  const bool valid = clock_.now() < entry.expires && entry.client_id == *client_id &&
                     entry.redirect_uri == *redirect_uri && isValidVerifier(*verifier) &&
                     codeChallengeS256(*verifier) == entry.challenge;
  if (!valid) {
    // Any failed check erases the code, so it cannot be tried again.
    codes_.erase(it);
    return oauthError("invalid_grant");
  }
  const std::string refresh_token = randomToken();
  // The refresh token is the grant's key, and access tokens record it so that endGrant can find
  // them.
  grants_[refresh_token] = Grant{*client_id};
  entry.redeemed_grant = refresh_token;
  util::Json reply = util::Json::object();
  reply["access_token"] = issueAccessToken(refresh_token);
  reply["refresh_token"] = refresh_token;
  reply["expires_in"] = settings_.access_token_lifetime.count();
  reply["token_type"] = "Bearer";
  reply["location"] = user_.location;
  return reply;
}

Result<util::Json> Accounts::refresh(const Params& params) {
  const auto refresh_token = paramValue(params, "refresh_token");
  const auto client_id = paramValue(params, "client_id");
  if (!refresh_token || !client_id) {
    return oauthError("invalid_request");
  }
  std::lock_guard lock(mutex_);
  const auto grant = grants_.find(*refresh_token);
  // A refresh token presented by another client is refused like an unknown one.
  if (grant == grants_.end() || grant->second.client_id != *client_id) {
    return oauthError("invalid_grant");
  }
  // Each refresh issues a new access token; the refresh token is not replaced and stays valid.
  util::Json reply = util::Json::object();
  reply["access_token"] = issueAccessToken(*refresh_token);
  reply["expires_in"] = settings_.access_token_lifetime.count();
  reply["token_type"] = "Bearer";
  return reply;
}

// The token may be a refresh token or an access token, and either one ends its grant along with
// every access token of it. An unknown token still gets an empty success reply.
Result<util::Json> Accounts::revoke(const Params& params) {
  const auto token = paramValue(params, "token");
  if (!token || token->empty()) {
    return oauthError("invalid_request");
  }
  std::lock_guard lock(mutex_);
  if (grants_.count(*token) != 0) {
    endGrant(*token);
  } else if (const auto access = access_tokens_.find(*token); access != access_tokens_.end()) {
    const std::string grant = access->second.grant;  // endGrant erases the entry it lives in
    endGrant(grant);
  }
  return util::Json::object();
}

bool Accounts::isValidAccessToken(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const auto it = access_tokens_.find(token);
  // A token stops being valid at its expiry time itself, since the comparison is strict.
  return it != access_tokens_.end() && clock_.now() < it->second.expires;
}

Result<util::Json> Accounts::userInfo(std::string_view access_token) const {
  if (!isValidAccessToken(access_token)) {
    return oauthError("invalid_token", kUnauthorized);
  }
  util::Json profile = util::Json::object();
  profile["email"] = user_.email;
  profile["name"] = user_.name;
  profile["picture"] = user_.picture_base64;
  return profile;
}

void Accounts::expireAccessTokens() {
  std::lock_guard lock(mutex_);
  const auto now = clock_.now();
  for (auto& [token, entry] : access_tokens_) {
    // Moves every expiry to now at the latest; since validity needs now < expires, each current
    // token is refused at once, and the next issueAccessToken drops them.
    entry.expires = std::min(entry.expires, now);
  }
}

// Called from redeemCode and refresh, both of which hold mutex_.
std::string Accounts::issueAccessToken(const std::string& grant) {
  const auto now = clock_.now();
  // Expired tokens are refused either way; dropping them keeps a long run's memory flat.
  std::erase_if(access_tokens_, [&](const auto& entry) { return entry.second.expires <= now; });
  std::string token = randomToken();
  access_tokens_[token] = AccessToken{grant, now + settings_.access_token_lifetime};
  return token;
}

// Also called with mutex_ held. It removes the grant and every access token issued from it, so the
// refresh token and all of that grant's access tokens stop working.
void Accounts::endGrant(const std::string& refresh_token) {
  grants_.erase(refresh_token);
  std::erase_if(access_tokens_,
                [&](const auto& entry) { return entry.second.grant == refresh_token; });
}

}  // namespace devserver
