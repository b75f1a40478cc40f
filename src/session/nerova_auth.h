#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/authorization_agent.h"
#include "util/json.h"

namespace session {

// What a program passes when it configures the sign-in component (UserSession does it).
struct NerovaAuthConfiguration {
  std::string client_id;
  std::vector<std::string> scope;
  std::string url_scheme;
  std::vector<std::string> shared_app_target;
  std::string service;
  int build_type = 0;

  bool operator==(const NerovaAuthConfiguration&) const = default;
};

// The signed-in user as the accounts server described them; each value may be missing.
struct CurrentUser {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> profile_image_data;  // the image's bytes
};

// The sign-in component: who is signed in, their access token, data centre and profile, and
// sign-in and sign-out. Until it has been configured, no one is signed in and every token
// request fails. Callbacks run on the main loop, never inside the call that asked.
class NerovaAuth {
 public:
  // (token, error): a token when one could be had; an error, without any token text, when not.
  using TokenCallback =
      std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;
  using RevokeCallback = std::function<void(std::optional<std::string> error)>;

  virtual ~NerovaAuth() = default;

  // The app group whose programs share one sign-in.
  virtual void setHavingAppExtensionWithAppGroup(const std::string& app_group) = 0;
  virtual void initWithClientID(const NerovaAuthConfiguration& configuration) = 0;

  // A valid access token for the API: the stored one while it lasts, else a refreshed one.
  virtual void getOAuth2Token(TokenCallback callback) = 0;
  // The password server refused `token` (HTTP 401) before its time ran out: it is not handed
  // out again, so the next token request refreshes it, once for every caller waiting then.
  virtual void accessTokenRefused(const std::string& token) = 0;
  virtual bool isUserSignedIn() = 0;
  // {"location": data centre} for the signed-in user ("location" left out when unknown);
  // nothing when no one is signed in.
  virtual std::optional<util::Json> getDCLInfoForCurrentUser() = 0;
  // Nothing when no one is signed in.
  virtual std::optional<CurrentUser> getCurrentUser() = 0;
  // Signs the user out: afterwards no one is signed in, whatever the server answered.
  virtual void revokeAccessToken(RevokeCallback callback) = 0;
  // Signs a user in through `agent`, which shows the accounts server's authorization page;
  // `callback` gets the new access token, or the reason it failed. `agent` must live until then.
  virtual void presentSignIn(AuthorizationAgent& agent, TokenCallback callback) = 0;
};

}  // namespace session
