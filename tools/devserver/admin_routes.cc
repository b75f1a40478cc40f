/*
 * Answers the /admin/ requests by path and method, acting on the Vault, Accounts, FaultTable and
 * RequestLog it holds by reference. Changes to faults or the request log reply with the list as it
 * stands afterwards, while reset and token expiry reply with an empty object. Errors are {"error":
 * message} objects, and anything unmatched ends in a 404.
 */
#include "devserver/admin_routes.h"

#include "devserver/envelope.h"

namespace devserver {
namespace {

constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;

Reply adminError(int status, std::string_view message) {
  util::Json body = util::Json::object();
  body["error"] = message;
  return jsonReply(status, body);
}

Reply list(const std::vector<util::Json>& entries) {
  util::Json body = util::Json::array();
  for (const auto& entry : entries) {
    body.push_back(entry);
  }
  return jsonReply(kOk, body);
}

Reply faultList(const FaultTable& faults) {
  std::vector<util::Json> rules;
  for (const auto& rule : faults.rules()) {
    rules.emplace_back(describeFaultRule(rule));
  }
  return list(rules);
}

// A failure that carries status 200 is sent as 400, so an error never goes out with a success
// status.
Reply fromResult(const Result<util::Json>& result) {
  if (!result.ok()) {
    return adminError(result.error().http_status == kOk ? kBadRequest : result.error().http_status,
                      result.error().message);
  }
  return jsonReply(kOk, result.value());
}

}  // namespace

Reply AdminRoutes::handle(const Request& request) const {
  const std::string_view path = request.path;
  const std::string_view method = request.method;
  if (path == "/admin/faults") {
    if (method == "GET") {
      return faultList(faults_);
    }
    if (method == "DELETE") {
      // Removes every rule; the reply is then the empty list.
      faults_.clear();
      return faultList(faults_);
    }
    if (method == "POST") {
      const auto body = util::parseJson(request.body);
      // The body must be an object with a string "fault". Anything else, including JSON that does
      // not parse or a rule parseFaultRule rejects, gets the same 400 describing the expected
      // form.
      const bool has_fault =
          body && body->is_object() && body->contains("fault") && (*body)["fault"].is_string();
      const auto rule =
          has_fault ? parseFaultRule((*body)["fault"].get<std::string>()) : std::nullopt;
      if (!rule) {
        return adminError(kBadRequest,
                          "expected {\"fault\": \"ENDPOINT=KIND[:MILLISECONDS][/TIMES]\"}");
      }
      faults_.add(*rule);
      return faultList(faults_);
    }
  }
  if (path == "/admin/requests") {
    if (method == "GET") {
      return list(log_.entries());
    }
    if (method == "DELETE") {
      log_.clear();
      return list({});
    }
  }
  if (method == "GET" && path == "/admin/audit") {
    return list(vault_.auditTrail());
  }
  if (method == "POST" && path == "/admin/reset") {
    vault_.reset();
    return jsonReply(kOk, util::Json::object());
  }
  if (method == "POST" && path == "/admin/expire-tokens") {
    accounts_.expireAccessTokens();
    return jsonReply(kOk, util::Json::object());
  }
  // The path has the form /admin/access-requests/<id>/<action>; for example,
  // /admin/access-requests/42/approve decides request "42" with approve set to true. If no slash
  // follows the id, the action is empty and the request falls through to the 404.
  constexpr std::string_view kRequests = "/admin/access-requests/";
  if (method == "POST" && path.starts_with(kRequests)) {
    const auto rest = path.substr(kRequests.size());
    const auto slash = rest.find('/');
    const auto action = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    if (action == "approve" || action == "reject") {
      return fromResult(vault_.decideRequest(rest.substr(0, slash), action == "approve"));
    }
  }
  // A known admin path with an unsupported method also ends up here.
  return adminError(kNotFound, "unknown admin request");
}

}  // namespace devserver
