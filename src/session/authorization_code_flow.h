#pragma once

#include <memory>
#include <string>

#include "platform/timer.h"
#include "session/loopback_listener.h"
#include "session/oauth_client.h"
#include "session/pkce.h"

namespace session {

// One sign-in by the authorization code flow with PKCE, from the authorization request to the
// stored tokens: the browser is sent to the accounts server, whose redirect to a loopback
// listener brings the code that is redeemed for tokens. It ends once, by its callback, with the
// access token or why there is none (refused, mismatched state, timed out, unreachable server).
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

}  // namespace session
