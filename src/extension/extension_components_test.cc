/*
 * Drives page messages through the complete ExtensionComponents graph via
 * handler().messageReceived, with a store seeded the way the vault load fills it. The HTTP client
 * holds each request until the test answers it by calling its stored completion, and the browser,
 * clock, pasteboard and host application are fakes. Tests cover the store lists and the in-page
 * icon, a folder's secrets from the server, save prompts across page loads and locking, and login
 * playback across a reload and sign-out.
 */
#include "extension/extension_components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/main_loop.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/fake_pasteboard.h"
#include "support/manual_clock.h"
#include "support/recording_host_app.h"
#include "support/recording_log.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

// Holds each request until the test answers it.
class HeldHttpClient final : public net::HttpClient {
 public:
  // Keeps each request and its completion so a test can answer them in any order, or not at all.
  void send(net::HttpRequest request, Completion completion) override {
    requests.push_back(request);
    completions.push_back(std::move(completion));
  }
  std::vector<net::HttpRequest> requests;
  std::vector<Completion> completions;
};

// Page messages through the whole object graph to the lists, over a store filled as the vault
// load fills it.
class ExtensionComponentsTest : public ::testing::Test {
 protected:
  ExtensionComponentsTest() {
    // components_ is already built when this body runs, but its store is opened on first use, so
    // records written here through a separate KvDB are present for the first message.
    store::KvDB db(dir_.path(), log_);
    std::vector<store::Secrets> secrets;
    for (const auto& [id, name, url, favorite] :
         {std::tuple{1, "Webmail", "https://mail.example.com/login", true},
          {2, "Shop", "https://shop.example.com", false},
          {3, "Bank", "https://bank.com", true},
          {4, "Other", "https://notexample.com", false}}) {
      store::Secrets s;
      s.secretId = id;
      s.secret_name = name;
      s.secret_urls = std::string(R"({"urls":[")") + url + R"("]})";
      s.secret_url = url;
      s.is_favorite = favorite;
      secrets.push_back(s);
    }
    EXPECT_TRUE(db.replaceRecords(secrets));
    EXPECT_TRUE(db.replaceRecords(std::vector<store::Folders>{{.id = 7, .name = "Team"}}));
    EXPECT_TRUE(db.setSetting("data_loaded", "true"));
    EXPECT_TRUE(db.setSetting("folders_loaded", "true"));
  }

  // The names the page got under `key` of its last message.
  std::vector<std::string> lastNames(std::string_view key) {
    std::vector<std::string> names;
    if (!browser_.dispatches.empty() && browser_.dispatches.back().user_info) {
      // A missing key falls back to an empty Json, giving an empty list; each entry must carry
      // "secretname", or at() throws.
      for (const auto& entry : browser_.dispatches.back().user_info->value(key, util::Json())) {
        names.push_back(entry.at("secretname"));
      }
    }
    return names;
  }

  void send(std::string_view name, const Payload& info = std::nullopt) {
    // Every message comes from page p1 in tab t1 unless a test calls the handler itself.
    components_.handler().messageReceived(name, browser_.page("p1", "t1"), info);
  }

  testing_support::TempDir dir_;
  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  testing_support::FakeNerovaAuth auth_;
  session::UserSession user_session_{auth_, {}};
  HeldHttpClient http_;
  testing_support::SettableReachability reachability_;
  platform::MainLoop loop_;
  testing_support::RecordingHostApp host_app_;
  testing_support::ManualClock clock_;
  testing_support::FakePasteboard pasteboard_;
  ExtensionComponents components_{browser_, log_, dir_.path(),
                                  ServerAccess{.user_session = user_session_,
                                               .http = http_,
                                               .reachability = reachability_,
                                               .api_base_url = "https://api.test"},
                                  HostServices{.main_loop = loop_,
                                               .host_app = host_app_,
                                               .timers = clock_.timerMaker(),
                                               .pasteboard = pasteboard_}};
};

TEST_F(ExtensionComponentsTest, pageMessagesReachTheStoreLists) {
  // Before unlocking, the full list comes back sorted by name and filters apply, e.g. "BAN" with
  // the favourites filter leaves only Bank; the icon, however, reports only that the user is not
  // logged in.
  send("getVaultData");
  EXPECT_EQ(browser_.dispatches.back().name, "populateSecrets");
  EXPECT_EQ(lastNames("secrets"), (std::vector<std::string>{"Bank", "Other", "Shop", "Webmail"}));

  send("getSecrets", util::Json{{"offset", 0}, {"search", "BAN"}, {"filter", "favorites"}});
  EXPECT_EQ(lastNames("secrets"), (std::vector<std::string>{"Bank"}));

  send("zIconClicked", util::Json{{"domain", "example.com"}});
  EXPECT_EQ(util::dumpCompact(browser_.dispatches.back().user_info.value()),
            R"({"isLoggedIn":false})");

  components_.session().unlock("key", "");
  // After unlocking, domain example.com matches mail.example.com and shop.example.com but not
  // notexample.com or bank.com.
  send("zIconClicked", util::Json{{"domain", "example.com"}, {"frameurl", "https://x"}});
  EXPECT_EQ(browser_.dispatches.back().name, "show_secrets_list_for_frame");
  EXPECT_EQ(lastNames("secretnames"), (std::vector<std::string>{"Shop", "Webmail"}));
  send("autologin", util::Json{{"domain", "bank.com"}});
  EXPECT_EQ(lastNames("secretnames"), (std::vector<std::string>{"Bank"}));

  send("getFoldersData");
  // The folder's numeric id is sent as the string "7".
  EXPECT_EQ(util::dumpCompact(browser_.dispatches.back().user_info.value()),
            R"({"folders":[{"name":"Team","id":"7","childCount":0,"sharingLevel":0}],)"
            R"("queriedFor":"0","padding":0})");
}

TEST_F(ExtensionComponentsTest, aFoldersSecretsComeFromTheServerThroughTheApiLayer) {
  auth_.token = "token";
  // The id is percent-encoded into chamberId, so "7/../x" stays one query value rather than
  // changing the path.
  send("getFolderSecrets", util::Json{{"id", "7/../x"}});
  send("getFolderSecrets", util::Json{{"id", "8"}});
  ASSERT_EQ(http_.requests.size(), 2U);
  EXPECT_EQ(http_.requests[0].url,
            "https://api.test/api/rest/json/v1/secrets?pageNum=0&isAsc=true&rowPerPage=-1&"
            "chamberId=7%2F..%2Fx");

  http_.completions[0](net::HttpResponse{
      .completed = true,
      .status = 200,
      .headers = {},
      .body = R"({"operation":{"name":"GET","result":{"status":"Success","message":""},)"
              R"("Details":[{"secretid":"70","secretname":"In the folder"}]}})",
      .error = ""});
  EXPECT_EQ(browser_.dispatches.back().name, "loadFolderSecrets");
  EXPECT_EQ(lastNames("secrets"), (std::vector<std::string>{"In the folder"}));
  const auto dispatched = browser_.dispatches.size();
  http_.completions[1](net::HttpResponse{
      .completed = true,
      .status = 200,
      .headers = {},
      .body = R"({"operation":{"result":{"status":"Failed","message":"no folder"}}})",
      .error = ""});
  // The second completion carries a "Failed" status, so the page receives nothing more.
  EXPECT_EQ(browser_.dispatches.size(), dispatched) << "a failed reply is not answered";
}

// The names the pages got since the last call, "page name" each.
std::vector<std::string> takeNames(testing_support::FakeBrowser& browser) {
  std::vector<std::string> names;
  for (const auto& d : browser.dispatches) {
    names.push_back(d.page + " " + d.name);
  }
  // Clears the record, so each call returns only what was dispatched since the previous one.
  browser.dispatches.clear();
  return names;
}

TEST_F(ExtensionComponentsTest, aKeptPromptShowsOnEachPageLoadUntilClosedOrLocked) {
  // Tells the fake browser that tab t1 holds page p1.
  browser_.pages_of_tab["t1"] = {"p1"};
  components_.session().unlock("master-key", "org-key");
  const Payload loaded = util::Json{{"frameurl", "https://bank.com/"}};
  // The saved frame data keeps a prompt for the tab; each later page load sends setKeys and then
  // loadSaveUpdateFrame until closeSaveFrame drops it.
  send("saveFrameData", util::Json{{"username", "ada"}});
  send("contentScriptLoaded", loaded);
  send("contentScriptLoaded", loaded);
  EXPECT_EQ(takeNames(browser_),
            (std::vector<std::string>{"p1 setKeys", "p1 loadSaveUpdateFrame", "p1 setKeys",
                                      "p1 loadSaveUpdateFrame"}));
  send("closeSaveFrame");
  send("contentScriptLoaded", loaded);
  EXPECT_EQ(takeNames(browser_), (std::vector<std::string>{"p1 setKeys"}));

  send("saveFrameData", util::Json{{"username", "ada"}});
  // Locking on inactivity runs the lock's hook that forgets every save prompt, so after unlocking
  // again only setKeys is sent.
  components_.sessionLock().lockOnInactivity();
  components_.session().unlock("master-key", "org-key");
  send("contentScriptLoaded", loaded);
  EXPECT_EQ(takeNames(browser_), (std::vector<std::string>{"p1 setKeys"}));
}

TEST_F(ExtensionComponentsTest, aPlaybackGoesOnAfterAPageLoadAndEndsWithSignOut) {
  auth_.token = "token";
  auth_.current_user = session::CurrentUser{};
  components_.session().unlock("master-key", "org-key");
  send("autologin", util::Json{{"submit", "true"},
                               {"secretid", "3"},
                               {"actionName", "fillLogin"},
                               {"frameurl", "https://www.bank.com/"}});
  ASSERT_EQ(http_.requests.size(), 1U);
  EXPECT_EQ(http_.requests[0].url,
            "https://api.test/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=bank.com");
  http_.completions[0](net::HttpResponse{
      .completed = true,
      .status = 200,
      .headers = {},
      .body = R"({"operation":{"name":"GET_RECORDING","result":{"status":"success"},)"
              R"("details":{"r1":{"default":true,"steps":"[]"}}}})",
      .error = ""});
  ASSERT_EQ(takeNames(browser_), (std::vector<std::string>{"p1 playback"}));

  // After "reloading", the next page in the same tab, p2, is given setKeys and then the playback
  // again.
  send("reloading");
  const auto page2 = browser_.page("p2", "t1");
  const Payload loaded = util::Json{{"frameurl", "https://bank.com/next"}};
  components_.handler().messageReceived("contentScriptLoaded", page2, loaded);
  EXPECT_EQ(takeNames(browser_), (std::vector<std::string>{"p2 setKeys", "p2 playback"}));

  // Signing out ends the playback, so after unlocking again the reloaded page gets only setKeys.
  send("signOut");
  components_.session().unlock("master-key", "org-key");
  components_.handler().messageReceived("contentScriptLoaded", page2, loaded);
  EXPECT_EQ(takeNames(browser_), (std::vector<std::string>{"p2 setKeys"}));
}

}  // namespace
}  // namespace extension
