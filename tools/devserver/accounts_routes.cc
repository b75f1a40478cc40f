/*
 * Turns requests on the OAuth authorization, token, revocation and user-info paths into Routes
 * whose handlers call Accounts and shape its results into OAuth replies. Every error body is a
 * JSON object with a single "error" field that carries the Failure's message, and token and error
 * replies also carry Cache-Control: no-store. Each Route also gets a fail callback for injected
 * failures, which answers either 500 "server_error" or that path's own refusal code. The GET
 * authorization path may show a sign-in form instead of redirecting; the form posts back to the
 * same path and ends in authorize() or deny().
 */
#include "devserver/accounts_routes.h"

#include "devserver/envelope.h"
#include "devserver/protocol.h"
#include "devserver/sign_in_form.h"

namespace devserver {
namespace {

constexpr int kOk = 200;
constexpr int kFound = 302;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kServerError = 500;

// Builds {"error": code} with the given status. The no-store header tells clients and proxies not
// to cache the answer.
Reply oauthError(int status, std::string_view code) {
  util::Json body = util::Json::object();
  body["error"] = code;
  Reply reply = jsonReply(status, body);
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// A success body passes through unchanged with status 200. A failed Result becomes an OAuth error
// whose code is the Failure's message and whose status is the Failure's http_status.
Reply tokenReply(const Result<util::Json>& result) {
  if (!result.ok()) {
    return oauthError(result.error().http_status, result.error().message);
  }
  Reply reply = jsonReply(kOk, result.value());
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// A 302 to the URL that authorize() or deny() built. A failure here means there is no redirect URI
// to use, so the error goes in the body instead of a Location.
Reply redirectTo(const Result<std::string>& redirect) {
  if (!redirect.ok()) {
    return oauthError(redirect.error().http_status, redirect.error().message);
  }
  Reply reply;
  reply.status = kFound;
  reply.content_type = "text/plain";
  reply.headers.emplace_back("Location", redirect.value());
  return reply;
}

// `notice` is shown with the form; it is empty the first time the form is displayed.
Reply formPage(const Params& request, std::string_view notice) {
  Reply reply;
  reply.content_type = "text/html;charset=UTF-8";
  reply.body = sign_in_form::page(request, notice);
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// The lambda captures `refusal` as a string_view, so its text must outlive the Route; every call
// in this file passes a string literal.
std::function<Reply(InjectedFailure)> failWith(int status, std::string_view refusal) {
  return [status, refusal](InjectedFailure failure) {
    return failure == InjectedFailure::serverError ? oauthError(kServerError, "server_error")
                                                   : oauthError(status, refusal);
  };
}

}  // namespace

std::optional<Route> AccountsRoutes::match(const Request& request) const {
  namespace wire = protocol;
  if (request.method == "GET" && request.path == wire::kOAuthAuthPath) {
    return Route{
        "oauth_auth",
        [this, &request] {
          // This happens only when the setting is on and sign_in_form::wantsPage accepts the
          // Accept header. Any other request goes straight to authorize(), which approves the
          // seeded user at once.
          if (accounts_.settings().sign_in_form && sign_in_form::wantsPage(request.accept)) {
            // A request that authorize() would refuse without a redirect is refused before the
            // form is shown. This keeps the form from ever carrying an unaccepted client or an
            // unsafe redirect URI.
            if (const auto failure = accounts_.refusal(request.query)) {
              return oauthError(failure->http_status, failure->message);
            }
            return formPage(request.query, "");
          }
          return redirectTo(accounts_.authorize(request.query));
        },
        failWith(kBadRequest, "access_denied")};
  }
  // The sign-in form's answer: the authorization request's parameters, the user and the
  // button that was pressed.
  if (request.method == "POST" && request.path == wire::kOAuthAuthPath) {
    return Route{"oauth_auth",
                 [this, &request] {
                   const Params& form = request.form;
                   // Pressing deny skips the user name check entirely.
                   if (paramValue(form, sign_in_form::kDecisionField) == sign_in_form::kDeny) {
                     return redirectTo(accounts_.deny(form));
                   }
                   // A missing user field is treated as the empty name, which namesUser then
                   // judges.
                   const auto user = paramValue(form, sign_in_form::kUserField).value_or("");
                   // An unknown user gets the form again with a notice. The request's own refusal
                   // is checked first, in the same order as on the GET path.
                   if (!sign_in_form::namesUser(user, accounts_.userEmail())) {
                     if (const auto failure = accounts_.refusal(form)) {
                       return oauthError(failure->http_status, failure->message);
                     }
                     return formPage(form, "There is no account \"" + user + "\" here.");
                   }
                   return redirectTo(accounts_.authorize(form));
                 },
                 failWith(kBadRequest, "access_denied")};
  }
  if (request.method == "POST" && request.path == wire::kOAuthTokenPath) {
    return Route{"oauth_token",
                 [this, &request] { return tokenReply(accounts_.token(request.form)); },
                 failWith(kBadRequest, "invalid_grant")};
  }
  if (request.method == "POST" && request.path == wire::kOAuthRevokePath) {
    return Route{"oauth_revoke",
                 [this, &request] { return tokenReply(accounts_.revoke(request.form)); },
                 failWith(kBadRequest, "invalid_request")};
  }
  if (request.method == "GET" && request.path == wire::kUserInfoPath) {
    return Route{"user_info",
                 [this, &request] {
                   // The header must start with the token scheme, and everything after it is the
                   // token exactly as sent. A second space would become part of the token, so the
                   // lookup would fail.
                   const std::string_view header = request.authorization;
                   if (!header.starts_with(wire::kTokenScheme)) {
                     return oauthError(kUnauthorized, "invalid_token");
                   }
                   return tokenReply(accounts_.userInfo(header.substr(wire::kTokenScheme.size())));
                 },
                 failWith(kUnauthorized, "invalid_token")};
  }
  // None of the accounts paths fit, so no Route is given.
  return std::nullopt;
}

}  // namespace devserver
