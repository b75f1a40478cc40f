#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "platform/timer.h"
#include "session/authorization_agent.h"
#include "session/loopback_listener.h"
#include "session/pkce.h"
#include "session/token_store.h"

namespace session {

// One sign-in by the authorization code flow with PKCE, from the authorization request to the
// stored tokens: the browser is sent to the accounts server, whose redirect to a loopback
// listener brings the code that is redeemed for tokens. It ends once, by its completion, with
// the access token or why there is none (refused, mismatched state, timed out, unreachable
// server). Destroying it cancels the sign-in: the completion does not run, and no callback of
// the agent, the listener or the HTTP client reaches it afterwards. Main-thread only.
class AuthorizationCodeFlow {
 public:
  // (token, error), as NerovaAuth::TokenCallback. Called from within the flow; the owner may
  // hand the flow on from there, but must not destroy it before the completion has returned.
  using Completion =
      std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;

  struct Services {
    platform::MainLoop& loop;
    net::HttpClient& http;
    platform::TimerMaker& timers;
    platform::Log& log;
  };

  // What the flow asks for and where the sign-in goes once it has it.
  struct Settings {
    std::string accounts_url;
    std::string client_id;
    std::vector<std::string> scope;
    // How long the sign-in waits for the browser's redirect, and everything after it.
    std::chrono::milliseconds timeout;
    // Until when an access token that lasts `expires_in` seconds (when said) is handed out.
    std::function<std::chrono::system_clock::time_point(std::optional<std::int64_t> expires_in)>
        use_until;
    // Runs `then` while the sign-in may be written: with the store's lock, or without it once
    // waiting is over.
    std::function<void(std::function<void()> then)> with_store_lock;
    // Writes the sign-in; why it could not.
    std::function<std::optional<std::string>(const StoredSignIn& sign_in)> save;
  };

  // Makes the PKCE pair and the state and opens the loopback listener; nothing when no port
  // could be bound (`error` says why).
  static std::unique_ptr<AuthorizationCodeFlow> open(Services services, Settings settings,
                                                     Completion completion, std::string& error);
  ~AuthorizationCodeFlow();
  AuthorizationCodeFlow(const AuthorizationCodeFlow&) = delete;
  AuthorizationCodeFlow& operator=(const AuthorizationCodeFlow&) = delete;

  // Starts the timeout and has `agent` show the authorization page. `agent` must outlive the
  // flow or its end, whichever comes first.
  void start(AuthorizationAgent& agent);

 private:
  AuthorizationCodeFlow(Services services, Settings settings, Completion completion);

  std::string authorizationUrl() const;
  LoopbackListener::Reply onRedirect(const std::vector<net::FormField>& query);
  void redeemCode(const std::string& code);
  void fetchProfile(StoredSignIn sign_in);
  void storeSignIn(StoredSignIn sign_in);
  // Ends the sign-in once; the completion is the last thing it does.
  void end(std::optional<std::string> token, std::optional<std::string> error);

  Services services_;
  const Settings settings_;
  Completion completion_;
  PkcePair pkce_;
  std::string state_;
  std::string redirect_uri_;
  std::unique_ptr<LoopbackListener> listener_;
  std::unique_ptr<platform::Timer> timeout_;
  bool redirected_ = false;
  bool ended_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace session
