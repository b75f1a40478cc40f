/*
 * Completes an authorization request without a browser. It fetches the authorization URL and
 * expects a 3xx reply whose Location is the redirect URI followed by a query. It then fetches that
 * address, so the answer reaches the local redirect listener. Each way this can go wrong is
 * reported through `fail` with a readable reason. A delivery that completes calls nothing, since
 * the listener takes over from there.
 */
#include "session/headless_agent.h"

#include "util/json.h"

namespace session {
namespace {

// The OAuth error code of a refusal when it is a plain word, else a placeholder: the body is
// the server's text and is not repeated as it is.
std::string oauthErrorOf(const std::string& body) {
  const auto json = util::parseJson(body);
  if (json && json->is_object() && json->contains("error") && (*json)["error"].is_string()) {
    const std::string code = (*json)["error"];
    // Only a non-empty run of at most 64 lowercase letters and underscores, such as
    // "access_denied", is echoed; anything else the server sends becomes the placeholder.
    if (!code.empty() && code.size() <= 64 &&
        code.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos) {
      return code;
    }
  }
  return "no reason given";
}

}  // namespace

void HeadlessAgent::open(const std::string& authorization_url, const std::string& redirect_uri,
                         Failure fail) {
  net::HttpRequest request;
  request.url = authorization_url;
  http_.send(std::move(request),
             [http = &http_, redirect_uri, fail = std::move(fail)](net::HttpResponse response) {
               if (!response.completed) {
                 fail("cannot reach the accounts server: " + response.error);
                 return;
               }
               // A 4xx or 5xx reply reaches the message only through oauthErrorOf, never as the
               // raw body.
               if (response.status >= 400) {
                 fail("the accounts server refused the sign-in: " + oauthErrorOf(response.body) +
                      " (HTTP " + std::to_string(response.status) + ")");
                 return;
               }
               const auto location = response.header("Location");
               // A 2xx reply, or a 3xx without Location, means the server wants a person, for
               // example a login page answered with 200.
               if (response.status < 300 || response.status > 399 || !location) {
                 fail("the accounts server did not approve the sign-in by itself (HTTP " +
                      std::to_string(response.status) + "); sign in with a browser instead");
                 return;
               }
               // The "?" keeps a redirect URI that is a prefix of another path, such as "/cb"
               // against "/cb2", from matching.
               if (!location->starts_with(redirect_uri + "?")) {
                 fail("the accounts server redirected the sign-in somewhere else");
                 return;
               }
               net::HttpRequest delivery;
               delivery.url = *location;
               http->send(std::move(delivery), [fail](net::HttpResponse delivered) {
                 if (!delivered.completed) {
                   fail("cannot deliver the sign-in to this program: " + delivered.error);
                 }
               });
             });
}

}  // namespace session
