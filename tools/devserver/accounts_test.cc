/*
 * Tests the accounts server over HTTP through TestServer, and in places by calling
 * Accounts::authorize directly. The fixture follows the PKCE flow: code() asks for authorization
 * with kVerifier's challenge and reads the code from the 302's Location. exchangeCode() trades
 * that code at the token path, refresh() uses a refresh token, and apiStatus() tries an access
 * token on an API call. The tests advance the server's clock by hand to reach code and token
 * expiry, with a 600-second access token lifetime. Table-driven cases check refusals at each step,
 * including whether the error comes back in the redirect or in the body.
 */
#include <gtest/gtest.h>

#include "devserver/accounts.h"
#include "devserver/form.h"
#include "devserver/test_server.h"
#include "util/base64.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kClient[] = "1000.DEVSERVERTESTCLIENT00000000000000";
constexpr char kRedirect[] = "http://127.0.0.1:8765/callback";
constexpr char kVerifier[] = "another-verifier-0123456789-abcdefghijklmnopqrstuvwxyz";
constexpr char kGetLogin[] = "/api/json/login?OPERATION_NAME=GET_LOGIN";

// Builds the authorization request target with every value percent-encoded. An empty field is left
// out of the query, so a case can test a missing parameter by clearing it. The challenge is
// derived from kVerifier, so exchangeCode's default verifier matches it.
struct AuthQuery {
  std::string response_type = "code";
  std::string client_id = kClient;
  std::string redirect_uri = kRedirect;
  std::string state = "state 1/2";
  std::string challenge = codeChallengeS256(kVerifier);
  std::string method = "S256";

  std::string target() const {
    std::string target = "/oauth/v2/auth?scope=Keyrona.user.READ&access_type=offline";
    auto add = [&](const char* name, const std::string& value) {
      if (!value.empty()) {
        target += std::string("&") + name + "=" + percentEncode(value);
      }
    };
    add("response_type", response_type);
    add("client_id", client_id);
    add("redirect_uri", redirect_uri);
    add("state", state);
    add("code_challenge", challenge);
    add("code_challenge_method", method);
    return target;
  }
};

// Parses everything after the first '?' of Location as form fields. With no '?', find returns
// npos, npos + 1 wraps to 0, and the whole header is parsed.
Params redirectQuery(const httplib::Result& result) {
  const std::string location = result->get_header_value("Location");
  return parseForm(location.substr(location.find('?') + 1));
}

class AccountsTest : public ::testing::Test {
 protected:
  // A fresh authorization code for kVerifier.
  std::string code(const std::string& redirect = kRedirect) {
    AuthQuery query;
    query.redirect_uri = redirect;
    auto reply = server.client()->Get(query.target());
    EXPECT_EQ(reply->status, 302);
    // Gives an empty string when the redirect has no code, and the later exchange then refuses it.
    return paramValue(redirectQuery(reply), "code").value_or("");
  }

  httplib::Result exchange(const httplib::Params& form) {
    return server.client()->Post("/oauth/v2/token", form);
  }

  httplib::Result exchangeCode(const std::string& code, const std::string& verifier = kVerifier) {
    return exchange({{"grant_type", "authorization_code"},
                     {"code", code},
                     {"redirect_uri", kRedirect},
                     {"client_id", kClient},
                     {"code_verifier", verifier}});
  }

  httplib::Result refresh(const std::string& refresh_token) {
    return exchange({{"grant_type", "refresh_token"},
                     {"refresh_token", refresh_token},
                     {"client_id", kClient}});
  }

  // -1 marks a request that got no reply at all, which no HTTP status can be confused with.
  int apiStatus(const std::string& access_token) {
    auto reply = server.get(kGetLogin, access_token);
    return reply ? reply->status : -1;
  }

  // Sets a 600-second token lifetime and no client restriction; seedVault supplies the single user
  // whose profile the tests check.
  TestServer server{seedVault(), Accounts::Settings{std::chrono::seconds(600), std::nullopt}};
};

// Runs the full sign-in. expires_in must equal the fixture's 600 seconds, and the one access token
// must work on both the vault API and the profile path.
TEST_F(AccountsTest, signInWithPkceGivesTokensForTheApiAndTheProfile) {
  auto reply = exchangeCode(code());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  const auto tokens = bodyJson(reply);
  ASSERT_TRUE(tokens.is_object()) << reply->body;
  EXPECT_TRUE(tokens["access_token"].is_string());
  EXPECT_TRUE(tokens["refresh_token"].is_string());
  EXPECT_EQ(tokens["expires_in"], 600);
  EXPECT_EQ(tokens["token_type"], "Bearer");
  EXPECT_EQ(tokens["location"], "us");

  const std::string access = tokens["access_token"].get<std::string>();
  EXPECT_EQ(apiStatus(access), 200);

  auto profile = server.get("/oauth/user/info", access);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->status, 200);
  const auto json = bodyJson(profile);
  EXPECT_EQ(json["email"], "ada.lovelace@halden.example");
  EXPECT_EQ(json["name"], "Ada Lovelace");
  // The picture is base64. Decoding it and matching the first eight bytes against the PNG file
  // signature shows it holds image data.
  const auto picture = util::base64Decode(json["picture"].get<std::string>());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// Covers four redirect URIs: one without a query, one with a query (where the code is added with
// '&'), an IPv6 loopback host and the custom scheme. The state "a b&c=d/e" must come back with the
// space, '&', '=' and '/' all percent-encoded.
TEST_F(AccountsTest, authorizationRedirectsWithCodeAndTheStateEscaped) {
  struct Case {
    std::string redirect_uri;
    std::string expected_prefix;
  };
  const Case cases[] = {
      {kRedirect, std::string(kRedirect) + "?code="},
      {"http://localhost:9000/cb?session=7", "http://localhost:9000/cb?session=7&code="},
      {"http://[::1]/cb", "http://[::1]/cb?code="},
      {"keyrona://oauth/callback", "keyrona://oauth/callback?code="},
  };
  for (const auto& c : cases) {
    AuthQuery query;
    query.redirect_uri = c.redirect_uri;
    query.state = "a b&c=d/e";
    // The HTTP client decodes the Location header it hands back, so the escaping is checked
    // on what the accounts server produces.
    const auto redirect = server.accounts.authorize(parseForm(query.target().substr(15)));
    ASSERT_TRUE(redirect.ok()) << c.redirect_uri;
    const std::string& location = redirect.value();
    // rfind(prefix, 0) == 0 works as a starts-with test.
    EXPECT_EQ(location.rfind(c.expected_prefix, 0), 0u) << location;
    EXPECT_TRUE(location.ends_with("&state=a%20b%26c%3Dd%2Fe")) << location;

    auto reply = server.client()->Get(query.target());
    ASSERT_TRUE(reply) << c.redirect_uri;
    EXPECT_EQ(reply->status, 302) << c.redirect_uri;
    EXPECT_EQ(reply->get_header_value("Location").rfind(c.expected_prefix, 0), 0u);
  }
}

// A missing or rejected redirect URI, or a missing client, is answered with 400 in the body. Every
// other refusal redirects to the client with the error and the original state, and with no code.
TEST_F(AccountsTest, authorizationRefusals) {
  struct Case {
    const char* what;
    AuthQuery query;
    int status;
    const char* error;  // in the redirect, or in the body when there is no redirect
  };
  auto with = [](auto change) {
    AuthQuery query;
    change(query);
    return query;
  };
  const Case cases[] = {
      {"no redirect URI", with([](AuthQuery& q) { q.redirect_uri.clear(); }), 400,
       "invalid_request"},
      {"remote redirect URI",
       with([](AuthQuery& q) { q.redirect_uri = "https://evil.example/cb"; }), 400,
       "invalid_request"},
      {"look-alike loopback host",
       with([](AuthQuery& q) { q.redirect_uri = "http://127.0.0.1.evil.example/cb"; }), 400,
       "invalid_request"},
      {"no client", with([](AuthQuery& q) { q.client_id.clear(); }), 400, "unauthorized_client"},
      {"implicit flow", with([](AuthQuery& q) { q.response_type = "token"; }), 302,
       "unsupported_response_type"},
      {"plain challenge", with([](AuthQuery& q) { q.method = "plain"; }), 302, "invalid_request"},
      {"no challenge", with([](AuthQuery& q) { q.challenge.clear(); }), 302, "invalid_request"},
  };
  for (const auto& c : cases) {
    auto reply = server.client()->Get(c.query.target());
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, c.status) << c.what;
    if (c.status == 302) {
      const auto query = redirectQuery(reply);
      EXPECT_EQ(paramValue(query, "error"), c.error) << c.what;
      EXPECT_EQ(paramValue(query, "state"), "state 1/2") << c.what;
      EXPECT_FALSE(paramValue(query, "code")) << c.what;
    } else {
      EXPECT_FALSE(reply->has_header("Location")) << c.what;
      EXPECT_EQ(bodyJson(reply)["error"], c.error) << c.what;
    }
  }
}

// Each case gets a fresh code and changes one form field. A missing field gives invalid_request,
// an unknown grant type gives unsupported_grant_type, and any mismatch with the code gives
// invalid_grant.
TEST_F(AccountsTest, codeExchangeRefusals) {
  struct Case {
    const char* what;
    std::function<httplib::Params(const std::string& code)> form;
    const char* error;
  };
  auto form = [](const std::string& code) {
    return httplib::Params{{"grant_type", "authorization_code"},
                           {"code", code},
                           {"redirect_uri", kRedirect},
                           {"client_id", kClient},
                           {"code_verifier", kVerifier}};
  };
  // httplib::Params is a multimap, so the old value is erased before the new one is added;
  // otherwise both would be sent. A nullptr value leaves the field out.
  auto replace = [form](const char* name, const char* value) {
    return [form, name, value](const std::string& code) {
      auto params = form(code);
      params.erase(name);
      if (value != nullptr) {
        params.emplace(name, value);
      }
      return params;
    };
  };
  const Case cases[] = {
      {"wrong verifier",
       replace("code_verifier", "wrong-verifier-0123456789-abcdefghijklmnopqrstuvw"),
       "invalid_grant"},
      {"verifier too short", replace("code_verifier", "short"), "invalid_grant"},
      {"other redirect URI", replace("redirect_uri", "http://127.0.0.1:1/other"), "invalid_grant"},
      {"other client", replace("client_id", "1000.SOMEONEELSE"), "invalid_grant"},
      {"unknown code", replace("code", "not-a-code"), "invalid_grant"},
      {"no verifier", replace("code_verifier", nullptr), "invalid_request"},
      {"unknown grant type", replace("grant_type", "password"), "unsupported_grant_type"},
      {"no grant type", replace("grant_type", nullptr), "invalid_request"},
  };
  for (const auto& c : cases) {
    auto reply = exchange(c.form(code()));
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, 400) << c.what;
    EXPECT_EQ(bodyJson(reply)["error"], c.error) << c.what;
  }
}

// Advancing the clock by exactly ten minutes after issue is enough for the code to be refused.
TEST_F(AccountsTest, codeExpiresAfterTenMinutes) {
  const std::string fresh = code();
  server.clock.advance(std::chrono::minutes(10));
  auto reply = exchangeCode(fresh);
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(bodyJson(reply)["error"], "invalid_grant");
}

// A failed verifier check uses up the code, so a retry with the right verifier is refused as well.
TEST_F(AccountsTest, aRefusedVerifierUsesUpTheCode) {
  const std::string fresh = code();
  EXPECT_EQ(exchangeCode(fresh, "wrong-verifier-0123456789-abcdefghijklmnopqrstuvwxyz")->status,
            400);
  EXPECT_EQ(exchangeCode(fresh)->status, 400);
}

// Redeeming a code twice makes the second attempt fail and also ends the first redemption's grant.
// Its access token stops working and its refresh token is refused.
TEST_F(AccountsTest, aCodeRedeemedTwiceEndsTheFirstGrant) {
  const std::string once = code();
  const auto tokens = bodyJson(exchangeCode(once));
  const std::string access = tokens["access_token"].get<std::string>();
  EXPECT_EQ(apiStatus(access), 200);

  auto again = exchangeCode(once);
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(bodyJson(again)["error"], "invalid_grant");
  EXPECT_EQ(apiStatus(access), 401);
  EXPECT_EQ(refresh(tokens["refresh_token"].get<std::string>())->status, 400);
}

// With a 600-second lifetime, the token works at 599 seconds and is refused at 600. Refreshing
// gives a new access token but no new refresh token, and the old access token stays refused.
TEST_F(AccountsTest, anExpiredAccessTokenIsRefusedUntilRefreshed) {
  const Tokens tokens = server.signIn(kClient);
  server.clock.advance(std::chrono::seconds(599));
  EXPECT_EQ(apiStatus(tokens.access), 200);
  server.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(apiStatus(tokens.access), 401);
  EXPECT_EQ(server.get("/oauth/user/info", tokens.access)->status, 401);

  auto reply = refresh(tokens.refresh);
  ASSERT_EQ(reply->status, 200);
  const auto json = bodyJson(reply);
  EXPECT_EQ(json["expires_in"], 600);
  EXPECT_FALSE(json.contains("refresh_token"));
  const std::string renewed = json["access_token"].get<std::string>();
  EXPECT_NE(renewed, tokens.access);
  EXPECT_EQ(apiStatus(renewed), 200);
  EXPECT_EQ(apiStatus(tokens.access), 401);
}

// A refresh token only works for the client it was issued to, and leaving it out is
// invalid_request rather than invalid_grant.
TEST_F(AccountsTest, refreshRefusals) {
  const Tokens tokens = server.signIn(kClient);
  struct Case {
    const char* what;
    httplib::Params form;
    const char* error;
  };
  const Case cases[] = {
      {"unknown refresh token",
       {{"grant_type", "refresh_token"}, {"refresh_token", "nope"}, {"client_id", kClient}},
       "invalid_grant"},
      {"other client",
       {{"grant_type", "refresh_token"},
        {"refresh_token", tokens.refresh},
        {"client_id", "1000.X"}},
       "invalid_grant"},
      {"no refresh token",
       {{"grant_type", "refresh_token"}, {"client_id", kClient}},
       "invalid_request"},
  };
  for (const auto& c : cases) {
    auto reply = exchange(c.form);
    EXPECT_EQ(reply->status, 400) << c.what;
    EXPECT_EQ(bodyJson(reply)["error"], c.error) << c.what;
  }
}

// Revoking one grant's refresh token also ends that grant's access token, while a second sign-in
// by the same user keeps working. The refusal body is compared byte for byte against the compact
// error object.
TEST_F(AccountsTest, revokingTheRefreshTokenEndsTheGrant) {
  const Tokens tokens = server.signIn(kClient);
  const Tokens other = server.signIn(kClient);
  auto reply =
      server.client()->Post("/oauth/v2/token/revoke", httplib::Params{{"token", tokens.refresh}});
  EXPECT_EQ(reply->status, 200);

  EXPECT_EQ(apiStatus(tokens.access), 401);
  auto refused = refresh(tokens.refresh);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, R"({"error":"invalid_grant"})");
  // Another sign-in of the same user is a grant of its own.
  EXPECT_EQ(apiStatus(other.access), 200);
}

// An unknown token is still answered with 200, but a request with no token field at all is
// invalid_request.
TEST_F(AccountsTest, revocationOfUnknownTokensSucceedsButNeedsAToken) {
  auto c = server.client();
  EXPECT_EQ(c->Post("/oauth/v2/token/revoke", httplib::Params{{"token", "unknown"}})->status, 200);
  auto missing = c->Post("/oauth/v2/token/revoke", httplib::Params{});
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(bodyJson(missing)["error"], "invalid_request");
}

// Only the exact scheme followed by a single space is accepted. A Bearer header, a doubled space,
// an unknown token and a missing header all give 401 with invalid_token.
TEST_F(AccountsTest, profileNeedsTheNerovaTokenScheme) {
  const Tokens tokens = server.signIn(kClient);
  const std::pair<std::string, int> cases[] = {
      {"Nerova-oauthtoken " + tokens.access, 200},
      {"Bearer " + tokens.access, 401},
      {"Nerova-oauthtoken  " + tokens.access, 401},
      {"Nerova-oauthtoken unknown", 401},
      {"", 401},
  };
  for (const auto& [header, expected] : cases) {
    httplib::Headers headers;
    if (!header.empty()) {
      headers.emplace("Authorization", header);
    }
    auto reply = server.client()->Get("/oauth/user/info", headers);
    EXPECT_EQ(reply->status, expected) << header;
    if (expected == 401) {
      EXPECT_EQ(bodyJson(reply)["error"], "invalid_token") << header;
    }
  }
}

// After the admin expiry the current access token is refused, while its refresh token still gets a
// new one.
TEST_F(AccountsTest, adminExpiryForcesARefresh) {
  const Tokens tokens = server.signIn(kClient);
  EXPECT_EQ(server.admin("POST", "/admin/expire-tokens")->status, 200);
  EXPECT_EQ(apiStatus(tokens.access), 401);
  EXPECT_EQ(refresh(tokens.refresh)->status, 200);
}

// With client_id set, the default kClient is refused with 400 in the body rather than being
// redirected.
TEST(AccountsClientTest, onlyTheConfiguredClientMaySignIn) {
  TestServer server(seedVault(), Accounts::Settings{std::chrono::seconds(60), "1000.ONLYTHISONE"});
  AuthQuery query;
  EXPECT_EQ(server.client()->Get(query.target())->status, 400);
  query.client_id = "1000.ONLYTHISONE";
  EXPECT_EQ(server.client()->Get(query.target())->status, 302);
}

// Checks codeChallengeS256 against a known pair of verifier and challenge.
TEST(CodeChallengeTest, matchesTheRfc7636Example) {
  EXPECT_EQ(codeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace devserver::testing
