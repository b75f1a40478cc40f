#include "extension/core/message_router.h"

#include <gtest/gtest.h>

#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

using testing_support::FakeBrowser;
using testing_support::RecordingLog;
using testing_support::RecordingOperations;

class MessageRouterTest : public ::testing::Test {
 protected:
  MessageRouterTest()
      : router_(testing_support::recordingRouterTargets(ops_, session_, page_loads_, log_)) {}

  void send(std::string_view name, const Payload& user_info = std::nullopt,
            const std::string& tab = "t1") {
    router_.handleExtensionMessage(name, browser_.page("p1", tab), user_info);
  }

  void unlock() { session_.unlock("mk", "ok"); }

  static Payload json(std::string_view text) { return util::parseJson(text); }

  FakeBrowser browser_;
  RecordingLog log_;
  RecordingOperations ops_;
  SessionState session_;
  PageLoads page_loads_{session_, ops_};
  MessageRouter router_;
};

struct RouteCase {
  std::string_view name;
  std::string_view user_info;  // JSON text; empty for none
  std::string expected_call;   // empty: dropped without an operation
};

// Which operation each message reaches, with which keys, and which messages are dropped for a
// missing key or a key of another kind. The vault is unlocked.
TEST_F(MessageRouterTest, routesMessagesToTheirOperationsWithTheirKeys) {
  const RouteCase cases[] = {
      {"getLoginData", "", "fetchLoginData page:p1"},
      {"getVaultData", "", "sendFirstPage page:p1"},
      {"getAddFormData", "", "sendAddFormData page:p1"},
      {"getFoldersData", "", "sendChildFolders page:p1 0 0"},
      {"getFoldersData", R"({"id":"12","padding":3})", "sendChildFolders page:p1 12 3"},
      {"getFoldersData", R"({"id":12,"padding":3.0})", "sendChildFolders page:p1 0 0"},
      {"getFoldersData", R"({"padding":true})", "sendChildFolders page:p1 0 0"},
      {"tabOpened", "", "sendTabViewKeys p1 t1"},
      {"pageWithForm", "", "formPageInTab t1 p1"},
      {"getSecret", R"({"id":"5"})", "showSecret page:p1 5"},
      {"getSecretFile", R"({"fileId":"f","secretId":"s"})", "getSecretFile page:p1 s f"},
      {"getSecretFile", R"({"fileId":"f"})", ""},
      {"requestSecretAccess", R"({"id":"5","data":{"reason":"x"}})",
       R"(requestSecretAccess page:p1 5 {"reason":"x"})"},
      {"requestSecretAccess", R"({"id":"5","data":"x"})", ""},
      {"checkOutSecret", R"({"requestId":"r","secretId":"s"})", "checkOutSecret page:p1 r s"},
      {"checkInSecret", R"({"requestId":"r"})", "checkInSecret page:p1 r"},
      {"checkInSecret", R"({"requestId":7})", ""},
      {"editSecret", R"({"id":"5"})", "showEditSecret page:p1 5"},
      {"saveEditedSecret", R"({"a":1})", R"(saveEditedSecret page:p1 {"a":1})"},
      {"getShareSecretData", R"({"id":"5"})", "getShareSecretData page:p1 5"},
      {"sharePasswords", R"({"id":"5","parameter":[1]})", "sharePasswords page:p1 5 [1]"},
      {"sharePasswords", R"({"id":"5"})", ""},
      {"sharePasswordsUG", R"({"id":"5","parameter":"p"})", R"(sharePasswordsUG page:p1 5 "p")"},
      {"deleteSecret", R"({"id":"5"})", "deleteSecret page:p1 5"},
      {"addSecret", R"({"b":2})", R"(addSecret page:p1 {"b":2})"},
      {"changeFavorites", "", "changeFavorites page:p1 none"},
      {"getAllSettings", "", "sendAllSettings page:p1"},
      {"changeSetting", R"({"name":"save_prompt","value":"false"})",
       "changeSetting save_prompt false"},
      {"changeSetting", R"({"name":"save_prompt","value":false})", ""},
      {"getSecrets", R"({"offset":50,"search":"ma","filter":"favorites"})",
       "sendSecretsPage page:p1 50 ma favorites"},
      {"getSecrets", R"({"offset":"50"})", "sendSecretsPage page:p1 - - -"},
      {"getCurrentFolderSecrets", R"({"search":"x"})", "sendCurrentFolderSecrets page:p1 - x -"},
      {"zIconClicked", R"({"domain":"a.com","search":"s","frameurl":"https://a.com/"})",
       "sendSecretsForFrame page:p1 a.com s https://a.com/"},
      {"autologin", R"({"domain":"a.com","search":"s"})", "sendSecretsForFrame page:p1 a.com - -"},
      {"autologin", R"({"submit":"false","secretid":"5"})",
       R"(startLogin {"submit":"false","secretid":"5"} p1)"},
      {"getPassPolicies", "", "sendPasswordPolicies page:p1"},
      {"newTabAutologin", R"({"x":1})", R"(startNewTabLogin {"x":1} page:p1)"},
      {"continuePlayback",
       R"({"step_no":1,"total_steps":2,"frameurl":"u","secretDetails":{},"secretUrl":"s"})",
       R"(advancePlayback {"step_no":1,"total_steps":2,"frameurl":"u","secretDetails":{},"secretUrl":"s"} p1)"},
      {"continuePlayback",
       R"({"step_no":"1","total_steps":2,"frameurl":"u","secretDetails":{},"secretUrl":"s"})", ""},
      {"reloading", "", "markReloading t1"},
      {"stopPlayback", "", "endPlayback t1"},
      {"getNeverSaveUrls", "", "sendNeverSaveUrls page:p1"},
      {"deleteNeverSaveUrl", R"({"id":"3"})", R"(deleteNeverSaveUrl page:p1 {"id":"3"})"},
      {"copyToClipboard", R"({"text":"hunter2"})", "copyWithAutoClear hunter2"},
      {"copyToClipboard", "", ""},
      {"getContextMenuData", R"({"domain":"d","parentDomain":"p","url":"u","pointer":{"x":1}})",
       R"(sendContextMenuData p1 d p u {"x":1})"},
      {"getContextMenuData", R"({"domain":"d","url":"u"})", ""},
      {"getSubMenuData", R"({"secret":"s","accounttype":"a"})", R"(sendSubMenuData p1 "s" a -)"},
      {"getSubMenuData", R"({"secret":{"secretid":"7"},"accounttype":"a","url":"https://f/"})",
       R"(sendSubMenuData p1 {"secretid":"7"} a https://f/)"},
      {"getSubMenuData", R"({"accounttype":"a","url":"u"})", ""},
      {"fillSpecificField", R"({"secretId":"5","fieldName":"f"})",
       R"(fillSpecificField p1 {"secretId":"5","fieldName":"f"})"},
      {"fillSpecificField", R"({"fieldName":"f"})", ""},
      {"saveOrUpdateSecret", R"({"domain":"a.com"})",
       R"(saveOrUpdateSecret p1 {"domain":"a.com"})"},
      {"saveFrameLoaded", "", "saveFrameLoaded p1 none"},
      {"updateFrameLoaded", R"({"secret":"s"})", R"(updateFrameLoaded p1 {"secret":"s"})"},
      {"closeSaveFrame", "", "discardPendingPrompt t1"},
      {"closeUpdateFrame", "", "discardPendingPrompt t1"},
      {"getKeyForAddSecretSSFrame", R"({"isshared":true})", "sendFrameKey p1 save true"},
      {"getKeyForAddSecretUSFrame", R"({"isshared":false})", "sendFrameKey p1 update false"},
      {"getKeyForAddSecretUSFrame", R"({"isshared":"true"})", ""},
      {"neverSave", R"({"url":"u"})", R"(neverSave page:p1 {"url":"u"})"},
      {"saveFrameData", R"({"u":"x"})", R"(storePendingPrompt t1 {"u":"x"})"},
      {"operateInTab", R"({"op":1})", R"(operateInTab {"op":1})"},
      {"getFolderSecrets", R"({"id":"9"})", "fetchFolderSecrets page:p1 9"},
      {"searchFolder", R"({"search":"Fin"})", "sendFolderSearch page:p1 Fin"},
      {"changePasswordsLimit", R"({"limit":"25"})", "changePasswordsLimit page:p1 25"},
      {"changePasswordsLimit", R"({"limit":25})", ""},
      {"sync", "", "loadVaultData page:p1"},
      {"devModeLoaded", "", "checkLoginState page:p1"},
      {"setPasswordView", R"({"cardView":"true"})", "setPasswordView true"},
      {"signOut", "", "performSignOut"},
      {"getRequestDetails", R"({"id":"r"})", "getRequestDetails page:p1 r"},
      {"cancelAccessRequest", R"({"id":"r"})", "cancelAccessRequest page:p1 r"},
      {"audit", R"({"id":"5"})", R"(auditSecretAccess page:p1 {"id":"5"})"},
      {"checkDerivedKey", R"({"authpass":"x"})",
       R"(validatePassphrase x page:p1 {"authpass":"x"})"},
      {"checkDerivedKey", R"({"authPass":"x"})", ""},
  };
  for (const auto& c : cases) {
    ops_.calls.clear();
    unlock();
    send(c.name, c.user_info.empty() ? Payload() : json(c.user_info));
    const auto operations = ops_.operations();
    if (c.expected_call.empty()) {
      EXPECT_TRUE(operations.empty())
          << c.name << " " << c.user_info << " reached " << operations.front();
    } else {
      ASSERT_EQ(operations.size(), 1u) << c.name << " " << c.user_info;
      EXPECT_EQ(operations.front(), c.expected_call) << c.name << " " << c.user_info;
    }
  }
}

TEST_F(MessageRouterTest, everyMessageButGetLoginDataCountsAsActivityBeforeItsOperation) {
  send("getLoginData");
  EXPECT_EQ(ops_.activityCount(), 0);

  send("sync");
  send("noSuchMessage");
  send("changeFrameSize");
  EXPECT_EQ(ops_.activityCount(), 3);
  EXPECT_EQ(ops_.calls[1], "restartInactivityTimer");
  EXPECT_EQ(ops_.calls[2], "loadVaultData page:p1");
}

TEST_F(MessageRouterTest, unknownNamesAreLoggedAndUnanswered) {
  send("getloginData", json(R"({"x":1})"));
  send("");
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"Message from tab : getloginData", "Message from tab : "}));
  EXPECT_TRUE(browser_.dispatches.empty());
  EXPECT_TRUE(ops_.operations().empty());
}

TEST_F(MessageRouterTest, relaysForwardTheUserInfoUnchangedOrAbsent) {
  const std::pair<std::string_view, std::string_view> relays[] = {
      {"changeFrameSize", "changeFrameSizeFromBG"},
      {"resizeContextMenu", "resizeContextMenu"},
      {"showSubMenu", "showSubMenu"},
      {"changeSSFrameSize", "changeSSFrameSize"},
      {"changeUSFrameSize", "changeUSFrameSize"},
  };
  const auto payload = json(R"({"height":120,"nested":{"a":[1,"b"]},"empty":{}})");
  for (const auto& [incoming, outgoing] : relays) {
    browser_.dispatches.clear();
    send(incoming, payload);
    send(incoming);
    send(incoming, json("{}"));
    ASSERT_EQ(browser_.dispatches.size(), 3u) << incoming;
    for (const auto& dispatch : browser_.dispatches) {
      EXPECT_EQ(dispatch.page, "p1");
      EXPECT_EQ(dispatch.name, outgoing);
    }
    EXPECT_EQ(browser_.dispatches[0].user_info, payload) << incoming;
    EXPECT_FALSE(browser_.dispatches[1].user_info.has_value()) << incoming;
    EXPECT_EQ(browser_.dispatches[2].user_info, json("{}")) << incoming;
  }
}

TEST_F(MessageRouterTest, aLockedVaultAnswersTheListMessagesWithOnlyIsLoggedInFalse) {
  for (const auto name : {"zIconClicked", "autologin", "getPassPolicies"}) {
    browser_.dispatches.clear();
    send(name, json(R"({"domain":"a.com","submit":"true"})"));
    ASSERT_EQ(browser_.dispatches.size(), 1u) << name;
    EXPECT_EQ(browser_.dispatches[0].name, "show_secrets_list_for_frame");
    EXPECT_EQ(util::dumpCompact(*browser_.dispatches[0].user_info), R"({"isLoggedIn":false})");
  }
  EXPECT_TRUE(ops_.operations().empty());
}

TEST_F(MessageRouterTest, aLockedVaultDropsThePromptMessagesSilently) {
  for (const auto name : {"saveOrUpdateSecret", "saveFrameLoaded", "updateFrameLoaded",
                          "getKeyForAddSecretSSFrame", "getKeyForAddSecretUSFrame"}) {
    send(name, json(R"({"domain":"a.com","isshared":true})"));
  }
  EXPECT_TRUE(browser_.dispatches.empty());
  EXPECT_TRUE(ops_.operations().empty());
}

TEST_F(MessageRouterTest, setMasterKeyStoresTheKeysItHasAndAlwaysTheLoginData) {
  send("setMasterKey", json(R"({"masterKey":"m","orgKey":"o","loginData":"l"})"));
  send("setMasterKey", json(R"({"masterKey":"m","orgKey":5})"));
  send("setMasterKey", json(R"({"loginData":"l"})"));
  send("setMasterKey");
  EXPECT_EQ(ops_.operations(),
            (std::vector<std::string>{
                "storeKeys m o page:p1",
                R"(storeLoginData {"masterKey":"m","orgKey":"o","loginData":"l"})",
                "storeKeys m  page:p1", R"(storeLoginData {"masterKey":"m","orgKey":5})",
                R"(storeLoginData {"loginData":"l"})", "storeLoginData none"}));
}

TEST_F(MessageRouterTest, addAndSaveWithoutUserInfoAnswerTheirErrors) {
  send("saveEditedSecret");
  send("addSecret");
  ASSERT_EQ(browser_.dispatches.size(), 2u);
  EXPECT_EQ(browser_.dispatches[0].name, "error");
  EXPECT_EQ(util::dumpCompact(*browser_.dispatches[0].user_info),
            R"({"info":"Error Saving Secret"})");
  EXPECT_EQ(util::dumpCompact(*browser_.dispatches[1].user_info),
            R"({"info":"Error Adding Secret"})");
  EXPECT_TRUE(ops_.operations().empty());
}

TEST_F(MessageRouterTest, getSecretWithoutAStringIdLogsViewSecretError) {
  send("getSecret", json(R"({"id":5})"));
  EXPECT_EQ(log_.lines, std::vector<std::string>{"View Secret Error"});
  EXPECT_TRUE(ops_.operations().empty());
  EXPECT_TRUE(browser_.dispatches.empty());
}

TEST_F(MessageRouterTest, contentScriptLoadedSendsKeysOnlyWhenUnlockedWithAnOrgKey) {
  struct Case {
    std::optional<std::string> master_key;
    std::optional<std::string> org_key;
    std::string_view user_info;
    std::string expected_set_keys;  // empty: none sent, no playback resumed
  };
  const Case cases[] = {
      {"m", "o", R"({"frameurl":"https://a.com/f"})",
       R"({"masterKey":"m","orgKey":"o","frameurl":"https://a.com/f"})"},
      {"m", "o", "", R"({"masterKey":"m","orgKey":"o"})"},
      {"m", "o", R"({"frameurl":7})", R"({"masterKey":"m","orgKey":"o"})"},
      {std::nullopt, "o", R"({"frameurl":"u"})", ""},
  };
  for (const auto& c : cases) {
    browser_.dispatches.clear();
    ops_.calls.clear();
    session_.lock();
    if (c.master_key) {
      session_.unlock(*c.master_key, *c.org_key);
    }
    send("contentScriptLoaded", c.user_info.empty() ? Payload() : json(c.user_info));
    if (c.expected_set_keys.empty()) {
      EXPECT_TRUE(browser_.dispatches.empty()) << c.user_info;
      EXPECT_TRUE(ops_.operations().empty()) << c.user_info;
      continue;
    }
    ASSERT_EQ(browser_.dispatches.size(), 1u) << c.user_info;
    EXPECT_EQ(browser_.dispatches[0].name, "setKeys");
    EXPECT_EQ(util::dumpCompact(*browser_.dispatches[0].user_info), c.expected_set_keys);
    ASSERT_EQ(ops_.operations().size(), 1u);
    EXPECT_TRUE(ops_.operations()[0].starts_with("resumeInTab t1 p1")) << ops_.operations()[0];
  }
}

TEST_F(MessageRouterTest, theVaultTabIsForgottenWhenItNavigatesOrAnyPageClosesIt) {
  session_.showVaultIn(browser_.tab("vault"));
  send("contentScriptLoaded", std::nullopt, "other");
  EXPECT_TRUE(session_.vaultTab().has_value());
  send("contentScriptLoaded", std::nullopt, "vault");  // locked: still forgets the tab
  EXPECT_FALSE(session_.vaultTab().has_value());

  session_.showVaultIn(browser_.tab("vault"));
  send("tabClosing", std::nullopt, "other");
  EXPECT_FALSE(session_.vaultTab().has_value());
}

}  // namespace
}  // namespace extension
