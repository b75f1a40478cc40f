#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/authorization_agent.h"

namespace session {

// Shows the authorization page in the user's own browser: tells the user the address through
// `tell_user`, and, when a graphical session and the opener program (xdg-open) are there,
// starts the opener with it. The user's browser then follows the server's redirect.
class SystemBrowserAgent final : public AuthorizationAgent {
 public:
  using TellUser = std::function<void(const std::string& text)>;

  explicit SystemBrowserAgent(TellUser tell_user, std::string opener = "xdg-open")
      : tell_user_(std::move(tell_user)), opener_(std::move(opener)) {}
  void open(const std::string& authorization_url, const std::string& redirect_uri,
            Failure fail) override;

 private:
  // True when the opener was started.
  bool startOpener(const std::string& url) const;

  TellUser tell_user_;
  std::string opener_;
};

}  // namespace session
