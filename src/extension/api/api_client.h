#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extension/core/payload.h"
#include "extension/core/session_state.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/reachability.h"
#include "session/nerova_auth.h"

namespace extension {

// Data-centre location → host suffix of the API server. The lookup is exact and
// case-sensitive.
const std::map<std::string, std::string, std::less<>>& dataCentreSuffixes();

// Every request to the password server: a fresh access token from the sign-in component for
// each one, two fixed headers, form-encoded parameters, and the raw reply body handed to the
// caller on the main loop. Knows the base URL of the user's data centre; the reply envelope is
// parseEnvelope's. Main-thread only. URLs are used as given: callers build them with the
// helpers of api_endpoints.h, which escape identifiers.
class ApiClient {
 public:
  // The API host name up to the data-centre suffix.
  static constexpr std::string_view kApiHostPrefix = "keyrona.nerova.";
  static constexpr std::string_view kTokenScheme = "Nerova-oauthtoken ";
  static constexpr std::string_view kUserAgent = "Version/13.0 Safari/13.0";

  using Completion = std::function<void(std::optional<std::string> body)>;

  struct Services {
    session::NerovaAuth& auth;
    net::HttpClient& http;
    platform::Reachability& reachability;
    const SessionState& session;
    platform::Log& log;
  };

  // `base_url_override` (KEYRONA_API_BASE_URL) replaces the whole base URL when given.
  ApiClient(Services services, std::optional<std::string> base_url_override);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // "https://" + prefix + the suffix of the current data centre ("us" when none is known;
  // "com" when the location is not in the table), without a trailing slash.
  std::string apiBaseURL() const;
  // "https://keyrona.nerova." and the host suffix of `data_centre` ("us" when absent): the
  // service's address, where both the API and the web application live.
  static std::string serviceOrigin(const std::optional<std::string>& data_centre);

  // Sends `method` ("POST" and "PUT" as such, with `parameters` form-encoded in the body;
  // anything else, "post" included, as GET with `parameters` in the query) to `url` with
  // "Authorization: Nerova-oauthtoken <token>" and "User-Agent: Version/13.0 Safari/13.0" and
  // no other header of ours. `completion` gets the body of any HTTP reply, whatever its
  // status, or nothing when no reply came (logged, naming the request and the reason).
  // Without a token nothing is sent, "Error getting token : " + the error and the request are
  // logged, and `completion` gets nothing. A token the server refuses (HTTP 401) is reported
  // to the sign-in component, so that the next request refreshes it first.
  void sendAPIRequest(std::string_view method, std::string url, const Payload& parameters,
                      Completion completion);

  bool isNetworkReachable() const;

 private:
  void send(const std::string& token, const std::string& method, std::string url,
            const Payload& parameters, Completion completion);

  Services services_;
  std::optional<std::string> base_url_override_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
