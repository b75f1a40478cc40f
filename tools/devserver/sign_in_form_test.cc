/*
 * Drives the sign-in form end to end over HTTPS against a TestServer whose settings turn the form
 * on; a default TestServer approves browsers at once. Helpers build one authorization request,
 * percent-encode it as a query or as a form body, and parse the query of the redirect that comes
 * back. The tests check four things: browsers get the page with every value escaped, other clients
 * get a code straight away, answers lead to a code, to access_denied or to the page again, and a
 * foreign redirect_uri is refused with 400 before any form is shown.
 */
#include "devserver/sign_in_form.h"

#include <gtest/gtest.h>

#include "devserver/accounts.h"
#include "devserver/form.h"
#include "devserver/test_server.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kClient[] = "1000.DEVSERVERTESTCLIENT00000000000000";
constexpr char kRedirect[] = "http://127.0.0.1:8765/callback";
// A state that would break out of an HTML attribute if it were not escaped. (No "&" or "%":
// the test's HTTP client decodes the Location header before the test reads it.)
constexpr char kState[] = R"(s"><script>x</script>'1)";
// It contains "text/html", which is what wantsPage looks for.
constexpr char kBrowserAccept[] = "text/html,application/xhtml+xml,*/*;q=0.8";

httplib::Params authorizationRequest() {
  return {
      {"response_type", "code"},
      {"client_id", kClient},
      {"redirect_uri", kRedirect},
      {"state", kState},
      {"code_challenge", codeChallengeS256("form-verifier-0123456789-abcdefghijklmnopqrstuvwxyz")},
      {"code_challenge_method", "S256"},
      {"scope", "Keyrona.user.READ"}};
}

// Joins the percent-encoded name=value pairs with "&" in the order the multimap keeps them, which
// is sorted by name; no separator is put before the first pair.
std::string encoded(const httplib::Params& params) {
  std::string text;
  for (const auto& [name, value] : params) {
    text += (text.empty() ? "" : "&") + percentEncode(name) + "=" + percentEncode(value);
  }
  return text;
}

std::string authTarget() {
  return "/oauth/v2/auth?" + encoded(authorizationRequest());
}

// The form as a browser posts it (every value escaped).
httplib::Result postForm(httplib::SSLClient& client, const httplib::Params& form) {
  return client.Post("/oauth/v2/auth", encoded(form), "application/x-www-form-urlencoded");
}

// Everything after the first '?' of the Location header is parsed. When the header has no '?',
// npos + 1 wraps to 0 and the whole header is parsed. The EXPECT only records a failure and lets
// the test go on.
Params redirectQuery(const httplib::Result& result) {
  const std::string location = result->get_header_value("Location");
  EXPECT_TRUE(location.starts_with(std::string(kRedirect) + "?")) << location;
  return parseForm(location.substr(location.find('?') + 1));
}

class SignInFormTest : public ::testing::Test {
 protected:
  // Posts the whole request plus the user and decision fields, as the page's hidden fields and
  // buttons would.
  httplib::Result answer(const std::string& user, const std::string& decision = "approve") {
    auto form = authorizationRequest();
    form.emplace("user", user);
    form.emplace("decision", decision);
    return postForm(*server.client(), form);
  }

  // The third setting is what makes browsers get the form; compare self_approving in the first
  // test, which is built with default settings and answers 302.
  TestServer server{seedVault(), Accounts::Settings{600s, std::nullopt, true}};
};

TEST_F(SignInFormTest, browsersGetTheFormOtherClientsAnApprovalAtOnce) {
  const auto page = server.client()->Get(authTarget(), {{"Accept", kBrowserAccept}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(
      page->body.find(
          R"(<button class="approve" type="submit" name="decision" value="approve">Approve</button>)"),
      std::string::npos);
  EXPECT_NE(
      page->body.find(R"(name="state" value="s&quot;&gt;&lt;script&gt;x&lt;/script&gt;&#39;1")"),
      std::string::npos)
      << page->body;
  // Only escaped markup may appear, so a raw "<script>" anywhere on the page would mean some value
  // was inserted unescaped.
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);

  const auto headless = server.client()->Get(authTarget(), {{"Accept", "*/*"}});
  EXPECT_EQ(headless->status, 302);
  EXPECT_TRUE(paramValue(redirectQuery(headless), "code"));

  TestServer self_approving;
  EXPECT_EQ(self_approving.client()->Get(authTarget(), {{"Accept", kBrowserAccept}})->status, 302);
}

TEST_F(SignInFormTest, theFormsAnswerRedirectsWithACodeARefusalOrAsksAgain) {
  // Surrounding blanks and upper case still name the seed account, because namesUser trims and
  // folds case.
  const auto approved = answer("  ADA.Lovelace@halden.example ");
  ASSERT_EQ(approved->status, 302);
  const auto query = redirectQuery(approved);
  EXPECT_TRUE(paramValue(query, "code"));
  // The state passes unchanged through the hidden field and back out in the redirect.
  EXPECT_EQ(paramValue(query, "state"), kState);

  const auto denied = answer(R"(ada.lovelace@halden.example)", "deny");
  ASSERT_EQ(denied->status, 302);
  EXPECT_EQ(paramValue(redirectQuery(denied), "error"), "access_denied");
  EXPECT_EQ(paramValue(redirectQuery(denied), "state"), kState);

  // An unknown name brings the page back with status 200 and an escaped notice that quotes it; an
  // empty name also gets the page again.
  const auto unknown = answer("<b>mallory</b>");
  ASSERT_EQ(unknown->status, 200);
  EXPECT_NE(unknown->body.find("There is no account &quot;&lt;b&gt;mallory&lt;/b&gt;&quot; here."),
            std::string::npos)
      << unknown->body;
  EXPECT_EQ(answer("")->status, 200);
}

TEST_F(SignInFormTest, anUnsafeRedirectIsRefusedWithoutAForm) {
  auto form = authorizationRequest();
  // The old value is erased first, because emplace on a multimap would keep the registered
  // redirect_uri beside the new one.
  form.erase("redirect_uri");
  form.emplace("redirect_uri", "https://evil.example/callback");
  form.emplace("user", "ada.lovelace@halden.example");
  EXPECT_EQ(postForm(*server.client(), form)->status, 400);
  // The deny path is refused in the same way, so neither decision redirects to the unregistered
  // address.
  form.erase("user");
  form.emplace("decision", "deny");
  EXPECT_EQ(postForm(*server.client(), form)->status, 400);
}

}  // namespace
}  // namespace devserver::testing
