#pragma once

#include <string>
#include <string_view>

#include "devserver/exchange.h"

namespace devserver {

// The accounts server's sign-in page for a person, shown with --sign-in-form to browsers
// instead of approving at once: a field for the user and "Approve" (and "Deny"). The form
// posts the authorization request's parameters back to the authorization endpoint.
namespace sign_in_form {

// Form fields besides the authorization request's own.
inline constexpr std::string_view kUserField = "user";
inline constexpr std::string_view kDecisionField = "decision";
inline constexpr std::string_view kDeny = "deny";

// Whether a request with this Accept header comes from a browser that wants a page.
bool wantsPage(std::string_view accept);

// The page for the authorization request `request` (its parameters, which become hidden
// fields); `notice` is shown above the form when not empty. Every value is HTML-escaped.
std::string page(const Params& request, std::string_view notice);

// Whether `typed` names the account `email` (surrounding blanks and case ignored).
bool namesUser(std::string_view typed, std::string_view email);

}  // namespace sign_in_form
}  // namespace devserver
