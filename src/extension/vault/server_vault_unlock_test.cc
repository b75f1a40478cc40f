/*
 * Tests ServerVaultUnlock with the real API client on a curl client that counts completed replies,
 * against a loopback server whose handler looks up the exact request target, query included, in a
 * map the test fills. Sign-in is a fake held in memory, and the vault loader and host-app launcher
 * are recorders. runUntilReplies waits on the main loop for a number of replies and for what their
 * handlers queued, and sent() flattens what went to pages and to the popup into strings, so each
 * case compares one list. The cases cover offline and unlocked answers, a signed-out user, the
 * data centre, the join of the two login replies, failed replies, the passphrase check, caching
 * the login data and the tab view.
 */
#include "extension/vault/server_vault_unlock.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "extension/core/browser_popover.h"
#include "net/curl_http_client.h"
#include "platform/main_loop.h"
#include "store/kv_db.h"
#include "support/counting_http_client.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/raw_http_server.h"
#include "support/recording_host_app.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"
#include "util/base64.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using testing_support::RawHttpServer;

constexpr auto kWait = 10s;
// Targets as the server receives them, query included, because the handler matches them exactly.
constexpr char kOrgKey[] = "/api/rest/json/v1/user/orgkey";
constexpr char kGetLogin[] = "/api/json/login?OPERATION_NAME=GET_LOGIN";
constexpr char kIsValidAuthPass[] = "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS";

// Builds a success envelope spelled in lower case: "status":"success" and "details".
std::string success(const util::Json& details) {
  return util::dumpCompact(
      {{"operation", {{"result", {{"status", "success"}}}, {"details", details}}}});
}

// The unlock with the real API layer and HTTP client, a loopback server that answers each
// request target with the body the test set, and the sign-in component in memory.
class ServerVaultUnlockTest : public ::testing::Test {
 protected:
  // A signed-in user with a profile image and a data centre of "eu", which the profile and
  // data-centre checks expect.
  ServerVaultUnlockTest() {
    auth_.token = "tok";
    auth_.current_user = session::CurrentUser{"ada@halden.example", "Ada", std::string("PNG")};
    auth_.dcl_info = util::Json{{"location", "eu"}};
  }

  // Locked because the server's handler reads replies_ under the same mutex.
  void reply(const std::string& target, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(body);
  }

  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }
  Requester popup() { return Requester::forPopup(popover_); }

  // Runs the loop until `count` replies have been handled and what their handlers queued
  // has run too.
  void runUntilReplies(int count) {
    ASSERT_TRUE(loop_.runUntil([&] { return http_.completed >= count; }, kWait));
    // A marker posted after the replies; once it has run, anything their handlers posted before it
    // has run too, such as the group's notify.
    bool drained = false;
    loop_.post([&] { drained = true; });
    ASSERT_TRUE(loop_.runUntil([&] { return drained; }, kWait));
  }

  // What went to pages ("p1 name payload") and to the popup ("popup name payload").
  std::vector<std::string> sent() {
    // Page messages come first and popup scripts after them, so the list does not keep the order
    // between the two.
    std::vector<std::string> messages;
    for (const auto& d : browser_.dispatches) {
      messages.push_back(d.page + " " + d.name +
                         (d.user_info ? " " + util::dumpCompact(*d.user_info) : ""));
    }
    for (const auto& script : browser_.popup_scripts) {
      messages.push_back("popup " + script);
    }
    return messages;
  }

  platform::MainLoop loop_;
  testing_support::RecordingLog log_;
  std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  RawHttpServer server_{[this](const RawHttpServer::Received& request) {
    std::lock_guard lock(mutex_);
    // An exact match on the full target; any other target gets 404 and an empty body.
    const auto found = replies_.find(request.target);
    return RawHttpServer::Reply{found == replies_.end() ? 404 : 200,
                                {},
                                found == replies_.end() ? "" : found->second,
                                false};
  }};
  net::CurlHttpClient curl_{loop_, log_, {}};
  // Wraps the curl client so runUntilReplies can count completed replies.
  testing_support::CountingHttpClient http_{curl_};
  testing_support::FakeNerovaAuth auth_;
  session::UserSession user_session_{auth_, {"com.nerova.keyrona.mac", "/"}};
  testing_support::SettableReachability reachability_;
  SessionState session_;
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, server_.baseUrl()};
  testing_support::TempDir dir_;
  store::KvDB store_{dir_.path(), log_};
  // Records "loadVaultData" when sendTabViewKeys starts a load.
  testing_support::RecordingOperations loader_;
  testing_support::RecordingHostApp launcher_;
  testing_support::FakeBrowser browser_;
  BrowserPopover popover_{browser_};
  ServerVaultUnlock unlock_{{.session = session_,
                             .api = api_,
                             .user_session = user_session_,
                             .store = store_,
                             .loader = loader_,
                             .host_app = launcher_,
                             .main_loop = loop_,
                             .log = log_}};
};

// Each case resets the keys, the login data and the data centre, so the "eu" checked afterwards
// must come from that call to checkLoginState.
TEST_F(ServerVaultUnlockTest, answersFromTheSessionStateWhenOfflineOrUnlocked) {
  const struct {
    bool online;
    std::optional<std::string> master_key;
    std::optional<std::string> org_key;
    std::optional<std::string> login_data;
    bool from_popup;
    std::string expected;
  } cases[] = {
      {false, std::nullopt, std::nullopt, "LD", false, R"(p1 offlineMode {"loginData":"LD"})"},
      {false, std::nullopt, std::nullopt, std::nullopt, false, "p1 errorOfflineMode"},
      {false, "MK", "OK", "LD", false, "p1 offlineMode"},
      {false, std::nullopt, std::nullopt, "LD", true,
       "popup " + popupScript("offlineMode", util::Json{{"loginData", "LD"}})},
      {true, "MK", "OK", std::nullopt, false, R"(p1 resumePopup {"mKey":"MK","orgKey":"OK"})"},
      {true, "MK", "OK", std::nullopt, true, "popup " + popupScript("resumePopup", std::nullopt)},
  };
  for (const auto& c : cases) {
    reachability_.reachable = c.online;
    session_.forgetKeysAndLoginData();
    if (c.master_key) {
      session_.unlock(*c.master_key, *c.org_key);
    }
    if (c.login_data) {
      session_.cacheLoginData(*c.login_data);
    }
    session_.setCurrentDataCentre(std::nullopt);
    browser_.dispatches.clear();
    browser_.popup_scripts.clear();
    unlock_.checkLoginState(c.from_popup ? popup() : page());
    EXPECT_EQ(sent(), std::vector<std::string>{c.expected}) << c.expected;
    EXPECT_EQ(session_.currentDataCentre(), "eu");
  }
  // Every case is offline or unlocked, so none of them reaches the server.
  EXPECT_TRUE(server_.received().empty());
  EXPECT_TRUE(launcher_.requests.empty());
}

// Signing out forgets both keys and the login data, launches "logout" and sends no message, while
// the data centre stays "au".
TEST_F(ServerVaultUnlockTest, aSignedOutUserIsHandedToTheHostAppAndTheVaultIsForgotten) {
  session_.unlock("MK", "OK");
  session_.cacheLoginData("LD");
  session_.setCurrentDataCentre("au");
  auth_.current_user.reset();
  unlock_.checkLoginState(page());
  EXPECT_EQ(launcher_.requests, std::vector<std::string>{"logout"});
  EXPECT_FALSE(session_.masterKey() || session_.orgKey() || session_.cachedLoginData());
  EXPECT_EQ(session_.currentDataCentre(), "au");
  EXPECT_TRUE(sent().empty());
}

TEST_F(ServerVaultUnlockTest, theDataCentreComesFromTheSignInAndWithoutItNothingHappens) {
  session_.setCurrentDataCentre("au");
  // Without data-centre info the call returns early: "au" stays and nothing is sent.
  auth_.dcl_info.reset();
  unlock_.checkLoginState(page());
  EXPECT_EQ(session_.currentDataCentre(), "au");

  // Offline and locked with nothing cached, so each call answers "errorOfflineMode", while the
  // data centre is cleared by both an empty object and a numeric location.
  reachability_.reachable = false;
  for (const util::Json& info : {util::Json::object(), util::Json{{"location", 5}}}) {
    auth_.dcl_info = info;
    unlock_.checkLoginState(page());
    EXPECT_EQ(session_.currentDataCentre(), std::nullopt) << info.dump();
  }
  EXPECT_EQ(sent(), (std::vector<std::string>{"p1 errorOfflineMode", "p1 errorOfflineMode"}));
  EXPECT_TRUE(launcher_.requests.empty());
}

TEST_F(ServerVaultUnlockTest, lockedAndOnlineJoinsBothLoginRepliesIntoOneGetMasterKey) {
  // Capitalised "Success" and "Details" are accepted; "sharedKey" and "privateKey" reach the
  // script as "sharingKey" and "privateKey".
  reply(kOrgKey, util::dumpCompact({{"operation",
                                     {{"result", {{"status", "Success"}}},
                                      {"Details", {{"sharedKey", "S"}, {"privateKey", "P"}}}}}}));
  reply(kGetLogin, success({{"SALT", "c2FsdA=="}, {"ITERATION", "100000"}}));
  unlock_.checkLoginState(page());
  // Two replies: orgkey and login.
  runUntilReplies(2);
  EXPECT_EQ(server_.sortedTargets(), (std::vector<std::string>{kGetLogin, kOrgKey}));
  EXPECT_EQ(sent(),
            std::vector<std::string>{
                R"(p1 getMasterKey {"account":{"SALT":"c2FsdA==","ITERATION":"100000"},)"
                R"("sharingKey":"S","privateKey":"P","profile":{"email":"ada@halden.example",)"
                R"("name":"Ada","picture":")" +
                util::base64Encode("PNG") + R"("}})"});

  // Without a profile image there is no profile; an orgkey reply without its keys leaves them out.
  browser_.dispatches.clear();
  // Without an image the profile is left out; {"privateKey":7} is not a string and "sharedKey" is
  // missing, so neither key is sent.
  auth_.current_user->profile_image_data.reset();
  reply(kOrgKey, success({{"privateKey", 7}}));
  unlock_.fetchLoginData(page());
  // The count is cumulative: two replies from the first fetch and two from this one.
  runUntilReplies(4);
  EXPECT_EQ(sent(), std::vector<std::string>{
                        R"(p1 getMasterKey {"account":{"SALT":"c2FsdA==","ITERATION":"100000"}})"});
}

// In each pair one reply is not a success (a failed status, HTML or an empty body), so no
// "getMasterKey" is sent, not even to the popup.
TEST_F(ServerVaultUnlockTest, aLoginReplyThatIsNotASuccessLeavesTheScriptUnanswered) {
  const std::string good = success({{"sharedKey", "S"}, {"privateKey", "P"}});
  const std::string failed = R"({"operation":{"result":{"status":"failed","message":"no"}}})";
  const std::pair<std::string, std::string> cases[] = {
      {failed, good}, {good, failed}, {good, "<html>"}, {"", good}};
  int replies = 0;
  for (const auto& [org_key, login] : cases) {
    reply(kOrgKey, org_key);
    reply(kGetLogin, login);
    unlock_.fetchLoginData(popup());
    // The completed count keeps growing over the cases, so the target rises by two each time.
    runUntilReplies(replies += 2);
    EXPECT_TRUE(sent().empty()) << org_key << " / " << login;
  }
}

// Only a Boolean true under the upper-case key, in a success envelope, is accepted; a string,
// false, 1, a lower-case key, a failed status, non-JSON and an empty body are all rejected.
TEST_F(ServerVaultUnlockTest, onlyTheBooleanTrueAcceptsThePassphrase) {
  const struct {
    std::string body;
    bool accepted;
  } cases[] = {
      {success({{"IS_VALID_AUTHPASS", true}}), true},
      {util::dumpCompact(
           {{"operation",
             {{"result", {{"status", "Success"}}}, {"Details", {{"IS_VALID_AUTHPASS", true}}}}}}),
       true},
      {success({{"IS_VALID_AUTHPASS", "true"}}), false},
      {success({{"IS_VALID_AUTHPASS", false}}), false},
      {success({{"IS_VALID_AUTHPASS", 1}}), false},
      {success({{"is_valid_authpass", true}}), false},
      {util::dumpCompact(
           {{"operation",
             {{"result", {{"status", "failed"}}}, {"details", {{"IS_VALID_AUTHPASS", true}}}}}}),
       false},
      {"not json", false},
      {"", false},
  };
  // The payload is sent back unchanged with "authPassValid".
  const Payload check = util::Json{{"authpass", "a+b c"}, {"from", "the page"}};
  int replies = 0;
  for (const auto& c : cases) {
    reply(kIsValidAuthPass, c.body);
    // Reset to "earlier" in each case, so an unchanged value shows the rejection.
    session_.acceptAuthPass("earlier");
    browser_.dispatches.clear();
    unlock_.validatePassphrase("a+b c", page(), check);
    runUntilReplies(++replies);
    EXPECT_EQ(sent(), std::vector<std::string>{c.accepted ? "p1 authPassValid " + check->dump()
                                                          : "p1 authPassInvalid"})
        << c.body;
    EXPECT_EQ(session_.acceptedAuthPass(), c.accepted ? "a+b c" : "earlier") << c.body;
  }
  const auto request = server_.received().back();
  EXPECT_EQ(request.method, "POST");
  // Form-encoded: "+" becomes "%2B" and the space "%20", so the server cannot confuse them.
  EXPECT_EQ(request.body, "authPass=a%2Bb%20c");
}

// A number and a missing payload leave the earlier "LD" in place.
TEST_F(ServerVaultUnlockTest, storeLoginDataKeepsOnlyAString) {
  unlock_.storeLoginData(util::Json{{"loginData", "LD"}});
  unlock_.storeLoginData(util::Json{{"loginData", 5}});
  unlock_.storeLoginData(std::nullopt);
  EXPECT_EQ(session_.cachedLoginData(), "LD");
}

// Three calls: locked, which asks for the passphrase and starts one load; unlocked with a pending
// operation and a card-view setting, which sends every field; then without a user or settings,
// which sends only the keys and starts no load.
TEST_F(ServerVaultUnlockTest, theTabViewGetsTheKeysOnceUnlockedAndOtherwiseAsksAndLoads) {
  const auto tab_page = browser_.page("p1", "t1");
  unlock_.sendTabViewKeys(tab_page, browser_.tab("t1"));
  EXPECT_EQ(sent(), std::vector<std::string>{"p1 getPassphrase"});
  EXPECT_EQ(loader_.operations(), std::vector<std::string>{"loadVaultData page:p1"});
  EXPECT_EQ(session_.vaultTab(), browser_.tab("t1"));

  browser_.dispatches.clear();
  session_.unlock("MK", "OK");
  session_.setPendingTabOperation(util::Json{{"action", "edit"}});
  ASSERT_TRUE(store_.setSetting("cardView", "false"));
  unlock_.sendTabViewKeys(browser_.page("p2", "t2"), browser_.tab("t2"));
  EXPECT_EQ(
      sent(),
      std::vector<std::string>{
          R"(p2 openTabView {"masterKey":"MK","orgKey":"OK","profile":{"email":"ada@halden.example","name":"Ada","picture":")" +
          util::base64Encode("PNG") + R"("},"pendingTask":{"action":"edit"},"cardView":"false"})"});
  // The second call took the pending operation, so none is left.
  EXPECT_EQ(session_.takePendingTabOperation(), std::nullopt);
  EXPECT_EQ(session_.vaultTab(), browser_.tab("t2"));

  browser_.dispatches.clear();
  auth_.current_user.reset();
  ASSERT_TRUE(store_.clearEntity(store::Entity::Settings));
  unlock_.sendTabViewKeys(tab_page, browser_.tab("t1"));
  EXPECT_EQ(sent(), std::vector<std::string>{R"(p1 openTabView {"masterKey":"MK","orgKey":"OK"})"});
  EXPECT_EQ(loader_.operations().size(), 1U);
}

}  // namespace
}  // namespace extension
