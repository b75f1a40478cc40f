#pragma once

#include "net/http_client.h"
#include "session/authorization_agent.h"

namespace session {

// For accounts servers that approve a sign-in without a person (the stand-in server in
// development): requests the authorization page itself, takes the redirect it answers with,
// and requests that address, which delivers the answer to the sign-in's loopback listener.
// Only a redirect to the sign-in's own redirect URI is followed.
class HeadlessAgent final : public AuthorizationAgent {
 public:
  explicit HeadlessAgent(net::HttpClient& http) : http_(http) {}
  void open(const std::string& authorization_url, const std::string& redirect_uri,
            Failure fail) override;

 private:
  net::HttpClient& http_;
};

}  // namespace session
