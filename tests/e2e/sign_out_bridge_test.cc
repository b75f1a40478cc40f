// Sign-out through the real keyrona-extension against keyrona-devserver: the host app is handed
// the user, and nothing of the user stays for the next sign-in.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "console/bridge_client.h"
#include "store/kv_db.h"
#include "support/extension_over_bridge.h"
#include "support/recording_log.h"
#include "support/report_pipe.h"

namespace {

using namespace std::chrono_literals;

// Longer than the settings test's wait, because these steps go through the devserver.
constexpr auto kWait = 20s;
// The passphrase value that the seeded vault accepts; the test expects "authPassValid" for it.
constexpr char kSeededAuthPass[] = "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01";

class SignOutBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  // Every test here needs the server; ASSERT_NO_FATAL_FAILURE ends SetUp when the start fails, so
  // no test body runs.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }
};

TEST_F(SignOutBridgeTest, signOutHandsOverToTheHostAppAndTheNextSignInFindsNothingOfTheUser) {
  testing_support::ReportPipe report(temp_.path() / "host-app-report");
  // The host app is replaced by a shell script that writes its arguments into the report pipe, so
  // "--logout" shows up there as one line.
  std::ofstream(hostAppPath()) << "#!/bin/sh\necho \"$*\" > '" << report.path().string() << "'\n";
  ASSERT_EQ(::chmod(hostAppPath().c_str(), 0700), 0);
  // The user must be signed in before the host starts, so that "devModeLoaded" is answered with
  // "getMasterKey".
  signIn();
  auto host = startHost();
  ASSERT_TRUE(host);

  host->sendPageMessage("devModeLoaded", std::nullopt);
  ASSERT_TRUE(host->waitForDispatch("getMasterKey", kWait));
  host->sendPageMessage("checkDerivedKey", util::Json{{"authpass", kSeededAuthPass}});
  ASSERT_TRUE(host->waitForDispatch("authPassValid", kWait));
  host->sendPageMessage("setMasterKey",
                        util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}, {"loginData", "LD"}});
  ASSERT_TRUE(host->waitForDispatch("openTabView", kWait));
  // Waiting for "populateSecrets" makes sure the vault is stored, so the count check after
  // sign-out shows that sign-out emptied it.
  host->sendPageMessage("sync", std::nullopt);
  ASSERT_TRUE(host->waitForLogLine("All APIs called!", kWait));
  ASSERT_TRUE(host->waitForDispatch("populateSecrets", kWait));

  host->sendPageMessage("signOut", std::nullopt);
  // Sign-out launches the host app with the single argument "--logout".
  EXPECT_EQ(report.read(std::chrono::seconds(20)), "--logout\n");

  // Nothing of the user answers any more: no keys, no settings, no secrets.
  host->sendPageMessage("getAllSettings", std::nullopt);
  const auto settings = host->waitForDispatch("populateSettings", kWait);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ((*settings)["userInfo"], util::Json::object());
  host->sendPageMessage("zIconClicked", util::Json{{"domain", "github.com"}});
  const auto frame_list = host->waitForDispatch("show_secrets_list_for_frame", kWait);
  ASSERT_TRUE(frame_list.has_value());
  // A signed-out user gets only this flag instead of a list of secrets.
  EXPECT_EQ((*frame_list)["userInfo"], util::Json({{"isLoggedIn", false}}));
  {
    // A second KvDB on the same data directory, opened while the host still runs; the scope closes
    // it before the next sign-in.
    testing_support::RecordingLog log;
    store::KvDB store(dataDir(), log);
    for (const auto entity : store::allEntities()) {
      EXPECT_EQ(store.countRecords(entity), 0) << store::schemaOf(entity).name();
    }
  }

  // The next user's first load does not carry the passphrase value of the one before.
  signIn();
  host->sendPageMessage("sync", std::nullopt);
  ASSERT_TRUE(host->waitForDispatch("populateSecrets", kWait));
  // Two loads so far: the first followed the accepted checkDerivedKey and carries "authPass=", the
  // second comes after the new sign-in and must not.
  const auto loads = admin_->requestsTo("OPEN_VAULT");
  ASSERT_EQ(loads.size(), 2U);
  EXPECT_NE(loads[0]["target"].get<std::string>().find("authPass="), std::string::npos);
  EXPECT_EQ(loads[1]["target"].get<std::string>().find("authPass="), std::string::npos)
      << loads[1]["target"];
  EXPECT_EQ(host->closeAndWait(), 0);
}

}  // namespace
