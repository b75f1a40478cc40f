/*
 * Checks that the popup command router turns each popup command name and its JSON data into the
 * right recorded operation calls. It also checks which commands count as user activity, that
 * unknown names are only logged, and that checkLogin is held until the popup page reports it
 * loaded. The fixture wires a fake browser, a recording log and recording operations into one
 * router through recordingRouterTargets. Each test sends commands through `command` and compares
 * what the fakes recorded, clearing the recorded calls between cases because the fixture lives for
 * the whole test.
 */
#include "extension/core/popup_command_router.h"

#include <gtest/gtest.h>

#include "extension/core/browser_popover.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

using Strings = std::vector<std::string>;

class PopupCommandRouterTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so clearing here drops anything recorded while the
  // popover and router were built; tests then see only the actions their own commands cause.
  PopupCommandRouterTest() { browser_.actions.clear(); }

  // Empty text means no payload at all, not a parse of the empty string, matching commands that
  // the popup sends without data.
  void command(const std::string& name, std::string_view data_json = "") {
    router_.handlePopupCommand(name, data_json.empty() ? Payload() : util::parseJson(data_json));
  }

  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  testing_support::RecordingOperations ops_;
  SessionState session_;
  // Declared after session_ and ops_ because members initialize in declaration order and this one
  // takes references to both; router_ comes last for the same reason.
  PageLoads page_loads_{session_, ops_};
  BrowserPopover popover_{browser_};
  PopupCommandRouter router_{
      testing_support::recordingRouterTargets(ops_, session_, page_loads_, log_), popover_};
};

// One row of the table below, pairing a command and its data with the recorded calls it must
// cause.
struct CommandCase {
  std::string name;
  std::string_view data;  // JSON text; empty for none
  Strings expected;       // the operations it reaches, in order; empty: none
};

// What each command reads from its data, its defaults, and the operation it reaches with the
// popup as the one to answer.
TEST_F(PopupCommandRouterTest, eachCommandReadsItsDataAndReachesItsOperationForThePopup) {
  // The expected strings show the defaults: getSecrets with no data records offset 0 and "-" for
  // an absent search and filter. A value of the wrong JSON type also falls back to its default, so
  // {"offset":"3","search":7} gives "0 - -". Where a required field has the wrong type or is
  // missing, nothing is reached: getSecret with {"id":5}, or checkDerivedKey with "authPass"
  // instead of "authpass".
  const CommandCase cases[] = {
      {"openTabView", R"({"x":1})", {"openTabView"}},
      {"launchWebsite", "", {"launchWebsite"}},
      {"initiateDevMode", "", {"initiateDevMode"}},
      {"getLoginData", "", {"fetchLoginData popup"}},
      {"setMasterKey",
       R"({"masterKey":"m","orgKey":"o","loginData":"L"})",
       {"storeKeys m o popup", R"(storeLoginData {"masterKey":"m","orgKey":"o","loginData":"L"})"}},
      {"setMasterKey",
       R"({"masterKey":"m"})",
       {"storeKeys m  popup", R"(storeLoginData {"masterKey":"m"})"}},
      {"setMasterKey",
       R"({"masterKey":5,"loginData":"L"})",
       {R"(storeLoginData {"masterKey":5,"loginData":"L"})"}},
      {"setMasterKey", "", {}},
      {"getSecrets", "", {"sendSecretsPage popup 0 - -"}},
      {"getSecrets",
       R"({"offset":3,"search":"ma","filter":"favorites"})",
       {"sendSecretsPage popup 3 ma favorites"}},
      {"getSecrets", R"({"offset":"3","search":7})", {"sendSecretsPage popup 0 - -"}},
      {"getCurrentFolderSecrets", "", {"sendCurrentFolderSecrets popup 0 - -"}},
      {"getCurrentFolderSecrets",
       R"({"offset":2,"filter":"all"})",
       {"sendCurrentFolderSecrets popup 2 - all"}},
      {"getSecret", R"({"id":"5"})", {"showSecret popup 5"}},
      {"getSecret", R"({"id":5})", {}},
      {"signOut", "", {"performSignOut"}},
      {"operateInTab", R"({"op":1})", {R"(operateInTab {"op":1})"}},
      {"operateInTab", "", {"operateInTab none"}},
      {"deleteSecret", R"({"id":"5"})", {"deleteSecret popup 5"}},
      {"deleteSecret", "", {}},
      {"newTabAutologin",
       R"({"frameurl":"https://a.com/"})",
       {R"(startNewTabLogin {"frameurl":"https://a.com/"} popup)"}},
      {"getAllSettings", "", {"sendAllSettings popup"}},
      {"changeSetting",
       R"({"name":"INACTIVE_TIMEOUT","value":"5"})",
       {"changeSetting INACTIVE_TIMEOUT 5"}},
      {"changeSetting", R"({"name":"INACTIVE_TIMEOUT","value":5})", {}},
      {"copyToClipboard", R"({"text":"hunter2"})", {"copyWithAutoClear hunter2"}},
      {"copyToClipboard", R"({"text":null})", {}},
      {"changeFavorites", R"({"id":"5"})", {R"(changeFavorites popup {"id":"5"})"}},
      {"getFoldersData", "", {"sendChildFolders popup 0 0"}},
      {"getFoldersData", R"({"id":"7","padding":2})", {"sendChildFolders popup 7 2"}},
      {"getFoldersData", R"({"id":7,"padding":"2"})", {"sendChildFolders popup 0 0"}},
      {"getFolderSecrets", R"({"id":"9"})", {"fetchFolderSecrets popup 9"}},
      {"getFolderSecrets", "", {}},
      {"searchFolder", R"({"search":"Fin"})", {"sendFolderSearch popup Fin"}},
      {"searchFolder", "", {}},
      {"getPassPolicies", "", {"sendPasswordPolicies popup"}},
      {"sync", "", {"syncPopup popup"}},
      {"audit", R"({"id":"5"})", {R"(auditSecretAccess popup {"id":"5"})"}},
      {"checkDerivedKey",
       R"({"authpass":"a+b"})",
       {R"(validatePassphrase a+b popup {"authpass":"a+b"})"}},
      {"checkDerivedKey", R"({"authPass":"a+b"})", {}},
  };
  for (const auto& c : cases) {
    // Without this, each case would also see the calls of every case before it.
    ops_.calls.clear();
    command(c.name, c.data);
    // The name and data identify the failing row, since all rows share one assertion.
    EXPECT_EQ(ops_.operations(), c.expected) << c.name << " " << c.data;
  }
}

TEST_F(PopupCommandRouterTest, everyCommandButThePagesStartUpTrafficCountsAsActivity) {
  // Only getLoginData, popupLoaded and checkLogin are exempt; unknown names and wrong letter cases
  // such as "GetLoginData" still count once.
  const std::pair<std::string, int> cases[] = {
      {"getLoginData", 0},  {"popupLoaded", 0},  {"checkLogin", 0},
      {"sync", 1},          {"getSecrets", 1},   {"openTabView", 1},
      {"noSuchCommand", 1}, {"GetLoginData", 1}, {"checkderivedkey", 1},
  };
  for (const auto& [name, activity] : cases) {
    ops_.calls.clear();
    command(name);
    EXPECT_EQ(ops_.activityCount(), activity) << name;
    if (activity == 1) {
      // The timer restart must be the first recorded call, ahead of the operation the command
      // reaches.
      EXPECT_EQ(ops_.calls.front(), "restartInactivityTimer") << name << ": before anything else";
    }
  }
}

TEST_F(PopupCommandRouterTest, unknownNamesAndOtherLetterCasesAreOnlyLogged) {
  command("noSuchCommand", R"({"a":1})");
  command("GETSECRETS");
  command("");
  // Empty names and other letter cases are not matched, and nothing is reached for them.
  EXPECT_TRUE(ops_.operations().empty());
  // The log line is the bare command name, including the empty name.
  EXPECT_EQ(log_.lines, (Strings{"noSuchCommand", "GETSECRETS", ""}));
  EXPECT_TRUE(browser_.popup_scripts.empty());
}

TEST_F(PopupCommandRouterTest, checkLoginWaitsForThePopupPageThenPausesItBeforeTheCheck) {
  // Before popupLoaded the check is held back, so nothing is recorded yet.
  command("checkLogin");
  EXPECT_TRUE(ops_.calls.empty());
  EXPECT_TRUE(browser_.popup_scripts.empty());

  // popupLoaded runs the held check but sends no pause script for it.
  command("popupLoaded");
  EXPECT_EQ(ops_.calls, Strings{"checkLoginState popup"});
  EXPECT_TRUE(browser_.popup_scripts.empty());

  ops_.calls.clear();
  // Once the page has loaded, checkLogin first sends the pausePopup script with no data, then runs
  // the check.
  command("checkLogin");
  EXPECT_EQ(browser_.popup_scripts, Strings{popupScript("pausePopup", std::nullopt)});
  EXPECT_EQ(ops_.calls, Strings{"checkLoginState popup"});
}

TEST_F(PopupCommandRouterTest, aNewTabLoginDismissesThePopover) {
  command("newTabAutologin", R"({"frameurl":"https://a.com/"})");
  // A single entry, because the constructor cleared what building the fixture recorded.
  EXPECT_EQ(browser_.actions, Strings{"popover.dismiss"});
}

}  // namespace
}  // namespace extension
