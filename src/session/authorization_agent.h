#pragma once

#include <functional>
#include <string>

namespace session {

// Shows the accounts server's authorization page to whoever approves the sign-in: the user's
// browser, or nobody when the server approves by itself. The server then sends that user agent
// on to the redirect URI, where the sign-in's loopback listener picks the answer up.
class AuthorizationAgent {
 public:
  using Failure = std::function<void(std::string error)>;

  virtual ~AuthorizationAgent() = default;
  // Calls `fail`, on the main loop, when the page cannot be shown or the redirect cannot be
  // delivered. Success is seen by the listener, not reported here.
  virtual void open(const std::string& authorization_url, const std::string& redirect_uri,
                    Failure fail) = 0;
};

}  // namespace session
