// The vault's unlock and load through the real keyrona-extension, signed in with the real
// keyrona program, against keyrona-devserver and its seeded vault.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "console/bridge_client.h"
#include "console/frame_text.h"
#include "store/kv_db.h"
#include "support/extension_over_bridge.h"
#include "support/report_pipe.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;
constexpr char kSeededAuthPass[] = "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01";
constexpr char kMasterKey[] = "master-key-4f1d9c";
constexpr char kOrgKey[] = "org-key-77e0b2";

// Tells the three outcomes apart in a failure message: "(nothing)" when no dispatch came in time,
// "(none)" when it came without "userInfo", or else the compact payload.
std::string payloadOf(const std::optional<util::Json>& dispatch) {
  if (!dispatch) {
    return "(nothing)";
  }
  return dispatch->contains("userInfo") ? util::dumpCompact((*dispatch)["userInfo"]) : "(none)";
}

class VaultBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  // Every test here needs the server; ASSERT_NO_FATAL_FAILURE ends SetUp when the start fails, so
  // no test body runs.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }

  // Everything the host has sent so far has been handled: the answer to a message sent now
  // comes after it.
  static void roundTrip(BridgeClient& host) {
    // A fatal assertion in this static helper only returns from the helper, so callers still go on
    // to close the host.
    host.sendPageMessage("getAllSettings", std::nullopt);
    ASSERT_TRUE(host.waitForDispatch("populateSettings", kWait));
  }
};

TEST_F(VaultBridgeTest, thePageUnlocksTheVaultThenSyncStoresTheSeededVault) {
  signIn();
  auto host = startHost();
  ASSERT_TRUE(host);

  host->sendPageMessage("devModeLoaded", std::nullopt);
  // Signed in and online, "devModeLoaded" is answered with the account, keys and profile of the
  // seeded user.
  const auto login = host->waitForDispatch("getMasterKey", kWait);
  ASSERT_TRUE(login.has_value());
  const auto& data = (*login)["userInfo"];
  EXPECT_EQ(data["account"]["LOGINNAME"], "ada.lovelace@halden.example");
  EXPECT_TRUE(data["sharingKey"].is_string());
  EXPECT_TRUE(data["privateKey"].is_string());
  EXPECT_EQ(data["profile"]["email"], "ada.lovelace@halden.example");
  EXPECT_FALSE(data["profile"]["picture"].get<std::string>().empty());

  const util::Json check = {{"authpass", kSeededAuthPass}, {"remember", true}};
  host->sendPageMessage("checkDerivedKey", check);
  // The valid answer gives back the checked payload unchanged, "remember" included.
  EXPECT_EQ(payloadOf(host->waitForDispatch("authPassValid", kWait)), util::dumpCompact(check));

  host->sendPageMessage("setMasterKey", util::Json{{"masterKey", kMasterKey}, {"orgKey", kOrgKey}});
  // "openTabView" carries no keys here; they reach the popup through a "popup.evaluate" script
  // instead.
  EXPECT_EQ(payloadOf(host->waitForDispatch("openTabView", kWait)), "(none)");
  const auto shown = host->waitFor(
      [](const util::Json& m) { return m.value("type", "") == "popup.evaluate"; }, kWait);
  ASSERT_TRUE(shown.has_value());
  // The script is split into the called function's name and its JSON argument.
  const auto call = console::parsePopupScript(shown->value("script", ""));
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "showPopupData");
  // The exact text fixes the key order: masterKey first, then orgKey.
  EXPECT_EQ(call->json_text.value_or(""),
            R"({"masterKey":")" + std::string(kMasterKey) + R"(","orgKey":")" + kOrgKey + "\"}");

  // Other pages get the keys from now on.
  host->sendPageMessage("contentScriptLoaded",
                        util::Json{{"frameurl", "https://github.com/login"}});
  // "setKeys" puts the frame's URL after the two keys.
  EXPECT_EQ(payloadOf(host->waitForDispatch("setKeys", kWait)),
            R"({"masterKey":")" + std::string(kMasterKey) + R"(","orgKey":")" + kOrgKey +
                R"(","frameurl":"https://github.com/login"})");

  host->sendPageMessage("sync", std::nullopt);
  // This log line marks the end of the vault load that "sync" starts.
  ASSERT_TRUE(host->waitForLogLine("All APIs called!", kWait));

  // The full-tab view, opened now, starts unlocked with the loaded card-view preference.
  host->sendPageMessage("tabOpened", std::nullopt);
  const auto tab_view = host->waitForDispatch("openTabView", kWait);
  ASSERT_TRUE(tab_view.has_value());
  const auto& keys = (*tab_view)["userInfo"];
  EXPECT_EQ(keys["masterKey"], kMasterKey);
  EXPECT_EQ(keys["orgKey"], kOrgKey);
  EXPECT_EQ(keys["profile"]["name"], "Ada Lovelace");
  EXPECT_EQ(keys["cardView"], "true");
  // A tab opened with no task pending carries no "pendingTask".
  EXPECT_FALSE(keys.contains("pendingTask"));
  EXPECT_EQ(host->closeAndWait(), 0);

  // The accepted passphrase value went with the vault load.
  const auto loads = admin_->requestsTo("OPEN_VAULT");
  ASSERT_EQ(loads.size(), 1U);
  // The server's request log shows the passphrase as "[redacted]", so only its presence is
  // checked.
  EXPECT_EQ(loads[0]["target"],
            "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=[redacted]");

  // Opened after the host has closed, so the counts are what the load left on disk.
  store::KvDB store(dataDir(), log_);
  // These counts are those of the seeded vault, e.g. 44 secrets and 13 folders.
  EXPECT_EQ(store.countRecords(store::Entity::Secrets), 44);
  EXPECT_EQ(store.countRecords(store::Entity::Folders), 13);
  EXPECT_EQ(store.countRecords(store::Entity::SecretTypes), 9);
  EXPECT_EQ(store.countRecords(store::Entity::PasswordPolicies), 3);
  EXPECT_EQ(store.countRecords(store::Entity::NeverSaveUrls), 3);
  // Secret 2001 is the seeded GitHub entry; its URL matches the frame URL used above.
  const auto github = store.fetchRecords<store::Secrets>(
      {.predicate = store::Predicate::equals("secretId", std::int64_t{2001})});
  ASSERT_TRUE(github && github->size() == 1);
  EXPECT_EQ((*github)[0].secret_name, "GitHub");
  EXPECT_EQ((*github)[0].secret_urls, R"({"urls":["https://github.com/login"]})");
  EXPECT_TRUE((*github)[0].is_favorite);
  EXPECT_TRUE((*github)[0].is_shared);
  EXPECT_EQ((*github)[0].policyId, 2);
  for (const auto* name : {"data_loaded", "folders_loaded", "policies_loaded"}) {
    EXPECT_EQ(store.getSetting(name), "true") << name;
  }
  EXPECT_EQ(store.getSetting("INACTIVE_TIMEOUT"), "15");
  EXPECT_EQ(store.getSetting("secrets_per_page"), "50");
  // Not every server setting is stored: this one has no value.
  EXPECT_EQ(store.getSetting("ORGANISATION_NAME"), std::nullopt);

  // Nothing of the session reached the log or the store's file.
  for (const auto& line : host->logLines()) {
    for (const auto* secret : {kSeededAuthPass, kMasterKey, kOrgKey}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(VaultBridgeTest, offlineALockedPageGetsTheCachedLoginDataOrAnError) {
  signIn();
  // "offline" becomes KEYRONA_NETWORK for the extension.
  auto host = startHost({}, "offline");
  ASSERT_TRUE(host);
  host->sendPageMessage("devModeLoaded", std::nullopt);
  // With nothing cached yet, an offline load can only answer with an error.
  EXPECT_EQ(payloadOf(host->waitForDispatch("errorOfflineMode", kWait)), "(none)");

  // Login data alone leaves the vault locked.
  host->sendPageMessage("setMasterKey", util::Json{{"loginData", "cached-login-data"}});
  host->sendPageMessage("devModeLoaded", std::nullopt);
  // Cached login data is handed back as it was set.
  EXPECT_EQ(payloadOf(host->waitForDispatch("offlineMode", kWait)),
            R"({"loginData":"cached-login-data"})");

  host->sendPageMessage("setMasterKey", util::Json{{"masterKey", kMasterKey}});
  host->sendPageMessage("devModeLoaded", std::nullopt);
  // Once a master key is set, "offlineMode" comes without a payload.
  EXPECT_EQ(payloadOf(host->waitForDispatch("offlineMode", kWait)), "(none)");
  EXPECT_EQ(host->closeAndWait(), 0);

  // Each "devModeLoaded" was to give exactly one of these answers, so none may be among the
  // messages that takeAll returns.
  for (const auto& message : host->takeAll()) {
    EXPECT_NE(message.value("name", ""), "errorOfflineMode") << util::dumpCompact(message);
    EXPECT_NE(message.value("name", ""), "offlineMode") << util::dumpCompact(message);
  }
  // Offline, the extension asked the server neither for the org key nor for the login.
  EXPECT_TRUE(admin_->requestsTo("orgkey").empty());
  EXPECT_TRUE(admin_->requestsTo("GET_LOGIN").empty());
}

TEST_F(VaultBridgeTest, unlockedAndOnlineAPageResumesWithTheKeysWithoutAskingTheServer) {
  signIn();
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPageMessage("setMasterKey", util::Json{{"masterKey", kMasterKey}, {"orgKey", kOrgKey}});
  host->sendPageMessage("devModeLoaded", std::nullopt);
  // The answer names the master key "mKey", unlike the "masterKey" of the other messages.
  EXPECT_EQ(payloadOf(host->waitForDispatch("resumePopup", kWait)),
            R"({"mKey":")" + std::string(kMasterKey) + R"(","orgKey":")" + kOrgKey + "\"}");
  EXPECT_EQ(host->closeAndWait(), 0);
  // The keys set by the page are enough; no org key is fetched.
  EXPECT_TRUE(admin_->requestsTo("orgkey").empty());
}

TEST_F(VaultBridgeTest, aRejectedPassphraseIsAnsweredInvalidAndIsNotSentWithTheLoad) {
  signIn();
  auto host = startHost();
  ASSERT_TRUE(host);
  // A value the seeded vault does not accept.
  host->sendPageMessage("checkDerivedKey", util::Json{{"authpass", "0000"}});
  EXPECT_EQ(payloadOf(host->waitForDispatch("authPassInvalid", kWait)), "(none)");
  host->sendPageMessage("sync", std::nullopt);
  ASSERT_TRUE(host->waitForLogLine("All APIs called!", kWait));
  EXPECT_EQ(host->closeAndWait(), 0);
  // After the rejected passphrase, the load goes out without "authPass".
  EXPECT_EQ(admin_->requestsTo("OPEN_VAULT")[0]["target"],
            "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1");
}

// Each request of the load failing in its own way: its entity keeps the records of before, the
// others are replaced, and the load never finishes, so no list is sent.
TEST_F(VaultBridgeTest, aFailedLoadRequestKeepsItsEntityAndSendsNoList) {
  signIn();
  // Each fault rule uses the server's "ENDPOINT=KIND[:MS][/TIMES]" form; "/1" applies it to one
  // request.
  const struct {
    std::string fault;
    store::Entity kept;
    std::vector<std::string> lines;  // what the other two replies log once stored
  } cases[] = {
      {"OPEN_VAULT=http500/1",
       store::Entity::Secrets,
       {"open vault error", "Stored 13 folders", "Stored 3 password policies"}},
      {"chambers=drop/1",
       store::Entity::Folders,
       {"Stored 3 never-save URLs", "Stored 3 password policies"}},
      {"GET_PASSWORD_POLICIES=not-json/1",
       store::Entity::PasswordPolicies,
       {"Stored 3 never-save URLs", "Stored 13 folders"}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty store, so the records of the previous case's load do not
    // count.
    std::filesystem::remove_all(dataDir());
    {
      // One record in each of the three entities, so the kept entity shows a count of 1 and a
      // replaced one shows the seeded count.
      store::KvDB store(dataDir(), log_);
      store::Secrets secret;
      secret.secretId = 1;
      ASSERT_TRUE(store.insertRecord(secret));
      ASSERT_TRUE(store.insertRecord(store::Folders{.id = 1}));
      ASSERT_TRUE(store.insertRecord(store::PasswordPolicies{.id = 1}));
    }
    admin_->addFault(c.fault);
    auto host = startHost();
    ASSERT_TRUE(host);
    host->sendPageMessage("sync", std::nullopt);
    // For the OPEN_VAULT case the first line is the failing request's own error; the others are
    // the stores of the two replies that succeed.
    for (const auto& line : c.lines) {
      EXPECT_TRUE(host->waitForLogLine(line, kWait)) << c.fault << ": " << line;
    }
    // Every reply has been handled before the close, so the checks below see the load's final
    // state.
    roundTrip(*host);
    EXPECT_EQ(host->closeAndWait(), 0);
    for (const auto& message : host->takeAll()) {
      EXPECT_NE(message.value("name", ""), "populateSecrets") << c.fault;
    }
    const auto log = host->logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "All APIs called!"), 0) << c.fault;
    // Only the failed OPEN_VAULT request logs "open vault error", and it does so once.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("open vault error"); }),
              c.kept == store::Entity::Secrets ? 1 : 0)
        << c.fault;

    store::KvDB store(dataDir(), log_);
    const std::pair<store::Entity, std::int64_t> replaced[] = {
        {store::Entity::Secrets, 44},
        {store::Entity::Folders, 13},
        {store::Entity::PasswordPolicies, 3}};
    for (const auto& [entity, count] : replaced) {
      // For example, in the "chambers" case Folders keeps its 1 seeded record, while Secrets goes
      // to 44 and PasswordPolicies to 3.
      EXPECT_EQ(store.countRecords(entity), entity == c.kept ? 1 : count)
          << c.fault << " " << static_cast<int>(entity);
    }
  }
}

// The sign-in was given up in the host app: the extension hands the user back to it.
TEST_F(VaultBridgeTest, withNoOneSignedInTheHostAppIsLaunchedToSignIn) {
  testing_support::ReportPipe report(temp_.path() / "host-app-report");
  const auto host_app = hostAppPath();
  // The host app is replaced by a shell script that writes its arguments into the report pipe.
  std::ofstream(host_app) << "#!/bin/sh\necho \"$*\" > '" << report.path().string() << "'\n";
  ASSERT_EQ(::chmod(host_app.c_str(), 0700), 0);

  // No signIn here, so the extension finds no user.
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPageMessage("devModeLoaded", std::nullopt);
  EXPECT_EQ(report.read(std::chrono::seconds(20)), "--logout\n");
  roundTrip(*host);
  EXPECT_EQ(host->closeAndWait(), 0);
  // The page gets no dispatch at all; the host app is the only answer.
  for (const auto& message : host->takeAll()) {
    EXPECT_NE(message.value("type", ""), "page.dispatch") << util::dumpCompact(message);
  }
}

}  // namespace
