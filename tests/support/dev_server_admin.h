#pragma once

#include <string>
#include <vector>

#include "net/http_client.h"
#include "platform/main_loop.h"
#include "util/json.h"

namespace testing_support {

// The devserver's admin endpoints (docs/devserver.md), called synchronously by running the
// main loop until the reply is in.
class DevServerAdmin {
 public:
  DevServerAdmin(platform::MainLoop& loop, net::HttpClient& http, std::string base_url)
      : loop_(loop), http_(http), base_url_(std::move(base_url)) {}

  // The requests it served, oldest first: {"method", "target", "endpoint", "status", "form"}.
  std::vector<util::Json> requests();
  // Only those to `endpoint` ("oauth_token", "oauth_revoke", ...).
  std::vector<util::Json> requestsTo(const std::string& endpoint);
  void clearRequests();
  // Switches a fault on: "ENDPOINT=KIND[:MS][/TIMES]".
  void addFault(const std::string& rule);
  void clearFaults();
  // Every access token the server gave out stops working now (refresh tokens keep working).
  void expireTokens();

 private:
  net::HttpResponse call(const std::string& method, const std::string& path,
                         std::optional<std::string> body);

  platform::MainLoop& loop_;
  net::HttpClient& http_;
  std::string base_url_;
};

}  // namespace testing_support
