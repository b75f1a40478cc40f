#include "devserver/faults.h"

#include <gtest/gtest.h>

#include "devserver/test_server.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kGetLogin[] = "/api/json/login?OPERATION_NAME=GET_LOGIN";

TEST(FaultRuleTest, parsesTheSwitchText) {
  struct Case {
    const char* text;
    std::optional<FaultRule> expected;
  };
  const Case cases[] = {
      {"OPEN_VAULT=http500", FaultRule{"OPEN_VAULT", FaultKind::http500, 0ms, -1}},
      {"chambers=http500-empty/2", FaultRule{"chambers", FaultKind::http500Empty, 0ms, 2}},
      {"GET_LOGIN=failure/1", FaultRule{"GET_LOGIN", FaultKind::failure, 0ms, 1}},
      {"*=not-json", FaultRule{"*", FaultKind::notJson, 0ms, -1}},
      {"orgkey=truncate", FaultRule{"orgkey", FaultKind::truncate, 0ms, -1}},
      {"oauth_token=drop/3", FaultRule{"oauth_token", FaultKind::drop, 0ms, 3}},
      {"chambers=delay:1500", FaultRule{"chambers", FaultKind::delay, 1500ms, -1}},
      {"chambers=delay:20/1", FaultRule{"chambers", FaultKind::delay, 20ms, 1}},
      {"chambers=delay", std::nullopt},
      {"chambers=delay:0", std::nullopt},
      {"chambers=drop:5", std::nullopt},
      {"chambers=explode", std::nullopt},
      {"chambers=drop/0", std::nullopt},
      {"chambers=drop/x", std::nullopt},
      {"=drop", std::nullopt},
      {"chambers", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto rule = parseFaultRule(c.text);
    ASSERT_EQ(rule.has_value(), c.expected.has_value()) << c.text;
    if (rule) {
      EXPECT_EQ(rule->endpoint, c.expected->endpoint) << c.text;
      EXPECT_EQ(rule->kind, c.expected->kind) << c.text;
      EXPECT_EQ(rule->delay, c.expected->delay) << c.text;
      EXPECT_EQ(rule->remaining, c.expected->remaining) << c.text;
      EXPECT_EQ(describeFaultRule(*rule), c.text);
    }
  }
}

TEST(FaultTableTest, appliesDelaysTogetherAndOneReplyFaultWithCounts) {
  FaultTable table;
  table.add(*parseFaultRule("OPEN_VAULT=delay:100/1"));
  table.add(*parseFaultRule("*=delay:5"));
  table.add(*parseFaultRule("OPEN_VAULT=drop/1"));
  table.add(*parseFaultRule("OPEN_VAULT=http500"));

  auto first = table.take("OPEN_VAULT");
  EXPECT_EQ(first.delay, 105ms);
  EXPECT_EQ(first.kind, FaultKind::drop);

  auto second = table.take("OPEN_VAULT");
  EXPECT_EQ(second.delay, 5ms);
  EXPECT_EQ(second.kind, FaultKind::http500);

  auto other = table.take("chambers");
  EXPECT_EQ(other.delay, 5ms);
  EXPECT_FALSE(other.kind);

  std::vector<std::string> left;
  for (const auto& rule : table.rules()) {
    left.push_back(describeFaultRule(rule));
  }
  EXPECT_EQ(left, (std::vector<std::string>{"*=delay:5", "OPEN_VAULT=http500"}));
  table.clear();
  EXPECT_TRUE(table.rules().empty());
}

class FaultsTest : public ::testing::Test {
 protected:
  void switchOn(const std::string& fault) {
    auto reply = server.admin("POST", "/admin/faults", util::Json{{"fault", fault}}.dump());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
  }

  TestServer server;
  std::string token = server.signIn().access;
};

TEST_F(FaultsTest, eachKindChangesTheReplyAsDocumented) {
  const std::string normal = server.get(kGetLogin, token)->body;
  struct Case {
    const char* kind;
    int status;
    std::function<void(const std::string& body)> check;
  };
  const Case cases[] = {
      {"http500", 500,
       [](const std::string& body) {
         const auto envelope = util::Json::parse(body);
         EXPECT_EQ(status(envelope), "failed");
         EXPECT_EQ(envelope["operation"]["name"], "GET_LOGIN");
         EXPECT_TRUE(details(envelope).is_null());
       }},
      {"http500-empty", 500, [](const std::string& body) { EXPECT_EQ(body, ""); }},
      {"failure", 200,
       [](const std::string& body) {
         const auto envelope = util::Json::parse(body);
         EXPECT_EQ(status(envelope), "failed");
         EXPECT_TRUE(details(envelope).is_null());
       }},
      {"not-json", 200,
       [](const std::string& body) {
         EXPECT_TRUE(util::Json::parse(body, nullptr, false).is_discarded());
         EXPECT_NE(body.find("<html>"), std::string::npos);
       }},
      {"deep", 200,
       [](const std::string& body) {
         EXPECT_EQ(body.size(), 200'000u);
         EXPECT_TRUE(body.starts_with("[[[[") && body.ends_with("]]]]"));
       }},
      {"truncate", 200,
       [&](const std::string& body) {
         EXPECT_EQ(body, normal.substr(0, normal.size() / 2));
         EXPECT_TRUE(util::Json::parse(body, nullptr, false).is_discarded());
       }},
      {"delay:10", 200, [&](const std::string& body) { EXPECT_EQ(body, normal); }},
  };
  for (const auto& c : cases) {
    switchOn(std::string("GET_LOGIN=") + c.kind + "/1");
    auto faulty = server.get(kGetLogin, token);
    ASSERT_TRUE(faulty) << c.kind;
    EXPECT_EQ(faulty->status, c.status) << c.kind;
    c.check(faulty->body);
    // A switch for one request is used up by it.
    EXPECT_EQ(server.get(kGetLogin, token)->body, normal) << c.kind;
  }
}

TEST_F(FaultsTest, dropClosesTheConnectionWithoutAReply) {
  switchOn("GET_LOGIN=drop/1");
  auto dropped = server.get(kGetLogin, token);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(server.get(kGetLogin, token)->status, 200);
  const auto lines = server.logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "devserver: GET /api/json/login?OPERATION_NAME=GET_LOGIN dropped"),
            lines.end());
}

TEST_F(FaultsTest, truncateCutsAStreamedVaultLoad) {
  switchOn("OPEN_VAULT=truncate/1");
  auto reply = server.get("/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1", token);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.rfind("{\"operation\":{\"name\":\"OPEN_VAULT\"", 0), 0u);
  EXPECT_TRUE(util::Json::parse(reply->body, nullptr, false).is_discarded());
}

TEST_F(FaultsTest, oauthEndpointsFailWithOAuthErrors) {
  switchOn("oauth_token=failure/1");
  switchOn("user_info=http500/1");
  auto refused = server.client()->Post(
      "/oauth/v2/token", httplib::Params{{"grant_type", "refresh_token"}, {"refresh_token", "x"}});
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, R"({"error":"invalid_grant"})");
  auto broken = server.get("/oauth/user/info", token);
  EXPECT_EQ(broken->status, 500);
  EXPECT_EQ(broken->body, R"({"error":"server_error"})");
}

TEST_F(FaultsTest, switchesAreListedAndCleared) {
  switchOn("*=http500");
  switchOn("chambers=delay:5/2");
  auto listed = bodyJson(server.admin("GET", "/admin/faults"));
  EXPECT_EQ(listed, util::Json::array({"*=http500", "chambers=delay:5/2"}));
  EXPECT_EQ(server.get(kGetLogin, token)->status, 500);
  EXPECT_EQ(bodyJson(server.admin("DELETE", "/admin/faults")), util::Json::array());
  EXPECT_EQ(server.get(kGetLogin, token)->status, 200);
  auto bad = server.admin("POST", "/admin/faults", R"({"fault":"GET_LOGIN=melt"})");
  EXPECT_EQ(bad->status, 400);
}

TEST_F(FaultsTest, everyRequestIsLoggedOnceWithoutSecrets) {
  server.get(
      "/api/json/"
      "login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01",
      token);
  server.post("/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS",
              {{"authPass", "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01"}}, token);
  server.get("/api/rest/json/v1/user/orgkey", "");
  const auto lines = server.logLines();
  const std::vector<std::string> expected_tail = {
      "devserver: GET /api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=[redacted] 200",
      "devserver: POST /api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS 200",
      "devserver: GET /api/rest/json/v1/user/orgkey 401",
  };
  ASSERT_GE(lines.size(), expected_tail.size() + 2);  // the sign-in came first
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), expected_tail);
  EXPECT_EQ(lines[0].rfind("devserver: GET /oauth/v2/auth?", 0), 0u);
  EXPECT_EQ(lines[1], "devserver: POST /oauth/v2/token 200");
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find("5f4c2a9e"), std::string::npos) << line;
  }

  const auto recorded = bodyJson(server.admin("GET", "/admin/requests"));
  ASSERT_GE(recorded.size(), 3u);
  const auto& check = recorded[recorded.size() - 2];
  EXPECT_EQ(check["endpoint"], "IS_VALID_AUTHPASS");
  EXPECT_EQ(check["form"]["authPass"], "[redacted]");
}

}  // namespace
}  // namespace devserver::testing
