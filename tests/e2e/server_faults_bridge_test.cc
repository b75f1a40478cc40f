// Server faults during the vault's unlock and load, as one table of (endpoint, fault) →
// (log line, page answer, what stays stored), through the real keyrona-extension against
// keyrona-devserver's fault switches. docs/vault.md has the same table for readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "console/bridge_client.h"
#include "store/kv_db.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;
constexpr char kSeededAuthPass[] = "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01";

// What a page asked for when the request failed.
enum class Asked { loginData, passphraseCheck, vaultLoad };

struct Endpoint {
  std::string name;     // the devserver's endpoint name
  std::string request;  // how the extension's log names the request
  Asked asked;
  // The entity that the request replaces, for the load's requests.
  std::optional<store::Entity> entity;
  // What the load's other two replies log once stored, so that the row can wait for them.
  std::vector<std::string> others_stored;
};

const Endpoint kEndpoints[] = {
    {"GET_LOGIN", "GET /api/json/login?OPERATION_NAME=GET_LOGIN", Asked::loginData, {}, {}},
    {"orgkey", "GET /api/rest/json/v1/user/orgkey", Asked::loginData, {}, {}},
    {"IS_VALID_AUTHPASS",
     "POST /api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS",
     Asked::passphraseCheck,
     {},
     {}},
    {"OPEN_VAULT",
     "GET /api/json/login?OPERATION_NAME=OPEN_VAULT",
     Asked::vaultLoad,
     store::Entity::Secrets,
     {"Stored 13 folders", "Stored 3 password policies"}},
    {"chambers",
     "GET /api/rest/json/v1/chambers",
     Asked::vaultLoad,
     store::Entity::Folders,
     {"Stored 3 never-save URLs", "Stored 3 password policies"}},
    {"GET_PASSWORD_POLICIES",
     "GET /api/json/secrets?OPERATION_NAME=GET_PASSWORD_POLICIES",
     Asked::vaultLoad,
     store::Entity::PasswordPolicies,
     {"Stored 3 never-save URLs", "Stored 13 folders"}},
};

// The beginning of the one line a fault of `kind` leaves for `endpoint`.
std::string expectedLine(const Endpoint& endpoint, const std::string& kind) {
  if (kind == "http500" || kind == "failure") {
    // The reply is the server's failure envelope: its result object is logged.
    return endpoint.name == "OPEN_VAULT" ? "open vault error {\"status\":"
                                         : endpoint.request + " failed: {\"status\":";
  }
  if (kind == "drop") {
    return endpoint.request + " failed: no reply (";
  }
  return endpoint.request + " failed: the reply is not JSON";  // empty, HTML, cut short
}

// What each kind of fault does is in docs/devserver.md.
const std::string kKinds[] = {"http500", "http500-empty", "failure", "not-json",
                              "deep",    "truncate",      "drop"};

class ServerFaultsBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(signIn());
    host_ = startHost();
    ASSERT_TRUE(host_);
    // One whole load first, so that every entity has the server's records.
    host_->sendPageMessage("sync", std::nullopt);
    ASSERT_TRUE(host_->waitForLogLine("All APIs called!", kWait));
    roundTrip();
    host_->takeAll();
  }

  // Everything the host was sent so far has been handled.
  void roundTrip() {
    host_->sendPageMessage("getAllSettings", std::nullopt);
    ASSERT_TRUE(host_->waitForDispatch("populateSettings", kWait));
  }

  // The host's log lines from number `first` on, without those of the replies that succeeded.
  std::vector<std::string> failureLines(std::size_t first) {
    const auto all = host_->logLines();
    std::vector<std::string> lines;
    for (std::size_t i = first; i < all.size(); ++i) {
      if (!all[i].starts_with("Stored ") && !all[i].starts_with("Update successful")) {
        lines.push_back(all[i]);
      }
    }
    return lines;
  }

  std::unique_ptr<BridgeClient> host_;
};

TEST_F(ServerFaultsBridgeTest, eachFaultOfUnlockAndLoadLogsOneLineAndGetsItsAnswer) {
  const std::map<store::Entity, std::int64_t> loaded = {{store::Entity::Secrets, 44},
                                                        {store::Entity::Folders, 13},
                                                        {store::Entity::PasswordPolicies, 3}};
  store::KvDB store(dataDir(), log_);
  for (const auto& endpoint : kEndpoints) {
    for (const auto& kind : kKinds) {
      const std::string row = endpoint.name + "=" + kind;
      SCOPED_TRACE(row);
      if (endpoint.asked == Asked::vaultLoad) {
        // A record of the server's vault could not tell kept from replaced: add one of ours.
        store::Secrets secret;
        secret.secretId = 1;
        ASSERT_TRUE(store.insertRecord(secret));
        ASSERT_TRUE(store.insertRecord(store::Folders{.id = 1}));
        ASSERT_TRUE(store.insertRecord(store::PasswordPolicies{.id = 1}));
      }
      const std::size_t first = host_->logLines().size();
      // libcurl sends a request again when a connection it reused is closed without a reply,
      // on another reused connection at times: a dropping endpoint drops until the row ends.
      admin_->addFault(kind == "drop" ? row : row + "/1");

      switch (endpoint.asked) {
        case Asked::loginData:
          host_->sendPageMessage("devModeLoaded", std::nullopt);
          break;
        case Asked::passphraseCheck:
          host_->sendPageMessage("checkDerivedKey", util::Json{{"authpass", kSeededAuthPass}});
          EXPECT_TRUE(host_->waitForDispatch("authPassInvalid", kWait));
          break;
        case Asked::vaultLoad:
          host_->sendPageMessage("sync", std::nullopt);
          for (const auto& line : endpoint.others_stored) {
            EXPECT_TRUE(host_->waitForLogLine(line, first, kWait)) << line;
          }
          break;
      }
      EXPECT_TRUE(host_->waitForLogLine(expectedLine(endpoint, kind), first, kWait));
      roundTrip();
      admin_->clearFaults();

      const auto lines = failureLines(first);
      ASSERT_EQ(lines.size(), 1U) << ::testing::PrintToString(lines);
      EXPECT_TRUE(lines[0].starts_with(expectedLine(endpoint, kind))) << lines[0];
      EXPECT_EQ(lines[0].find(kSeededAuthPass), std::string::npos) << lines[0];
      // No other answer: the login data and the secret list wait for every reply.
      for (const auto& message : host_->takeAll()) {
        const std::string name = message.value("name", "");
        EXPECT_TRUE(name != "getMasterKey" && name != "populateSecrets" && name != "authPassValid")
            << name;
      }
      if (endpoint.entity) {
        for (const auto& [entity, count] : loaded) {
          EXPECT_EQ(store.countRecords(entity), entity == *endpoint.entity ? count + 1 : count)
              << "entity " << static_cast<int>(entity);
        }
        // Back to the server's records for the next row.
        const auto ours = *endpoint.entity == store::Entity::Secrets
                              ? store::Predicate::equals("secretId", std::int64_t{1})
                              : store::Predicate::equals("id", std::int64_t{1});
        EXPECT_TRUE(store.deleteFirstRecord(*endpoint.entity, ours));
      }
    }
  }
  EXPECT_EQ(host_->closeAndWait(), 0);
}

// A refused token is refreshed before the next request; a refresh that fails answers the page
// as a failed request does, and one the server refuses signs the user out.
TEST_F(ServerFaultsBridgeTest, aFailedTokenRefreshIsLoggedAndThePageIsAnswered) {
  const std::string check = "POST /api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS";
  admin_->expireTokens();
  std::size_t first = host_->logLines().size();
  host_->sendPageMessage("checkDerivedKey", util::Json{{"authpass", kSeededAuthPass}});
  EXPECT_TRUE(host_->waitForDispatch("authPassInvalid", kWait));
  // The log comes on its own pipe: wait for the lines as well.
  EXPECT_TRUE(host_->waitForLogLine(check + " failed: ", first, kWait));
  {
    const auto lines = failureLines(first);
    ASSERT_EQ(lines.size(), 2U) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], check +
                            ": the server refused the access token (HTTP 401); the next request "
                            "refreshes it first");
    EXPECT_TRUE(lines[1].starts_with(check + " failed: {\"status\":")) << lines[1];
  }

  const struct {
    std::string fault;
    std::string line;
  } cases[] = {
      {"oauth_token=http500/1",
       "Error getting token : the accounts server refused to refresh the access token (HTTP "
       "500) (" +
           check + ")"},
      {"oauth_token=drop", "Error getting token : cannot reach the accounts server: "},
      {"oauth_token=not-json/1",
       "Error getting token : the accounts server refused to refresh the access token (HTTP "
       "200) (" +
           check + ")"},
      {"oauth_token=failure/1",
       "Error getting token : the accounts server ended the sign-in; sign in again (" + check +
           ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    first = host_->logLines().size();
    admin_->addFault(c.fault);
    host_->sendPageMessage("checkDerivedKey", util::Json{{"authpass", kSeededAuthPass}});
    EXPECT_TRUE(host_->waitForDispatch("authPassInvalid", kWait));
    EXPECT_TRUE(host_->waitForLogLine(c.line, first, kWait));
    admin_->clearFaults();
    const auto lines = failureLines(first);
    ASSERT_EQ(lines.size(), 1U) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
  }
  // The refused refresh ended the sign-in for every program.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "group" / "signin.json"));
  EXPECT_EQ(admin_->requestsTo("IS_VALID_AUTHPASS").size(), 1U);
  EXPECT_EQ(host_->closeAndWait(), 0);
}

}  // namespace
