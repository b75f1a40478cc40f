/*
 * Builds the HTML sign-in page for the authorization endpoint and checks what the person typed.
 * page() starts from the fixed head and adds an escaped notice. It then carries every request
 * parameter except the user and decision fields as escaped hidden inputs, and closes with the user
 * field and two submit buttons. wantsPage() decides from the Accept header whether a page is
 * wanted at all, and namesUser() compares a typed name with an account's email.
 */
#include "devserver/sign_in_form.h"

#include <algorithm>
#include <cctype>

namespace devserver::sign_in_form {
namespace {

// Replaces the five characters that could end an attribute value or open a tag with entities, and
// copies every other byte as is, including UTF-8. For example `s"><` becomes `s&quot;&gt;&lt;`.
// The reservation is only a lower bound, because entities lengthen the output.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Strips spaces, tabs, CR and LF from both ends; empty or all-blank input gives an empty view. For
// example "  ada " has first=2 and last=4, giving substr(2, 3) = "ada".
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  // find_last_not_of cannot be npos here, since the check above found at least one non-blank
  // character.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Sign in to Keyrona</title>
<style>
  html, body { margin: 0; height: 100%; }
  body { display: flex; align-items: center; justify-content: center;
         font-family: "Noto Sans", "DejaVu Sans", sans-serif; background: #eef1f5; color: #1f2a3a; }
  form { background: #fff; padding: 32px 36px; border-radius: 12px; width: 340px;
         box-shadow: 0 2px 10px rgba(31, 42, 58, 0.15); }
  h1 { font-size: 20px; margin: 0 0 4px; }
  .server { color: #6b7687; font-size: 13px; margin: 0 0 20px; }
  label { display: block; font-size: 14px; margin-bottom: 6px; }
  input[type=text] { box-sizing: border-box; width: 100%; font: inherit; padding: 8px 10px;
                     border: 1px solid #b8c1ce; border-radius: 6px; }
  .notice { background: #fdecea; color: #8c1d18; padding: 8px 10px; border-radius: 6px;
            font-size: 14px; margin: 0 0 16px; }
  /* Approve comes first in the form, so that Enter approves; it is shown on the right. */
  .actions { display: flex; flex-direction: row-reverse; gap: 10px; margin-top: 20px; }
  button { font: inherit; padding: 8px 16px; border-radius: 6px; border: 1px solid #0b6e4f;
           cursor: pointer; }
  .approve { background: #0b6e4f; color: #fff; }
  .deny { background: #fff; color: #0b6e4f; }
</style>
</head>
<body>
<form method="post" action="/oauth/v2/auth">
  <h1>Sign in to Keyrona</h1>
  <p class="server">Stand-in accounts server (development)</p>
)";

}  // namespace

bool wantsPage(std::string_view accept) {
  return accept.find("text/html") != std::string_view::npos;
}

bool namesUser(std::string_view typed, std::string_view email) {
  const auto name = trimmed(typed);
  // A name that is empty after trimming never matches, even an empty email. The four-iterator
  // std::equal also requires both lengths to be equal.
  return !name.empty() &&
         std::equal(name.begin(), name.end(), email.begin(), email.end(), [](char a, char b) {
           // The cast to unsigned char keeps tolower defined for bytes above 127; case is folded
           // by the current C locale only.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string page(const Params& request, std::string_view notice) {
  std::string html(kHead);
  if (!notice.empty()) {
    html += "  <p class=\"notice\">" + escapeHtml(notice) + "</p>\n";
  }
  for (const auto& [name, value] : request) {
    // The typed user and the chosen button are left out, so that a page shown again does not post
    // them twice beside the visible field and buttons.
    if (name == kUserField || name == kDecisionField) {
      continue;
    }
    html += "  <input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" +
            escapeHtml(value) + "\">\n";
  }
  // The names "user" and "decision" written here must stay equal to kUserField and kDecisionField,
  // which the loop above skips.
  html += R"(  <label for="user">User</label>
  <input type="text" id="user" name="user" autocomplete="username" autofocus>
  <div class="actions">
    <button class="approve" type="submit" name="decision" value="approve">Approve</button>
    <button class="deny" type="submit" name="decision" value="deny">Deny</button>
  </div>
</form>
</body>
</html>
)";
  return html;
}

}  // namespace devserver::sign_in_form
