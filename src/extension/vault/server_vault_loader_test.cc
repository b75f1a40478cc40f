/*
 * Tests ServerVaultLoader with the real API client, curl HTTP client and key-value store against a
 * loopback server that answers three API paths with canned JSON. A recording object stands in for
 * sending the first page of the listing, so each test can wait on the main loop until that call is
 * recorded. The first test covers the popup sync offline, which lists from the store without any
 * request, and then online. The second runs a full load from a page and from the popup, then
 * reopens the store to check what was written, how the query was encoded and the order of the log
 * lines.
 */
#include "extension/vault/server_vault_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "extension/core/browser_popover.h"
#include "net/curl_http_client.h"
#include "platform/main_loop.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/raw_http_server.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using testing_support::RawHttpServer;

// Bounds each runUntil, so a load that never finishes fails its assertion instead of blocking the
// test.
constexpr auto kWait = 10s;

// The load with the real API layer, HTTP client, worker and store, against a loopback server
// that answers the three requests.
class ServerVaultLoaderTest : public ::testing::Test {
 protected:
  ServerVaultLoaderTest() { auth_.token = "tok"; }

  platform::MainLoop loop_;
  testing_support::RecordingLog log_;
  // The handler ignores the method and answers any path it does not know with status 200 and an
  // empty body.
  RawHttpServer server_{[](const RawHttpServer::Received& request) {
    // The chambers reply spells "Success" and "Details" with capitals and the other two use lower
    // case, so the load must accept both spellings for the folder count below to be 1.
    const std::map<std::string, std::string, std::less<>> replies = {
        {"/api/json/login",
         R"({"operation":{"result":{"status":"success"},"details":{"SECRETS":[{"SECRETID":"1","SECRETNAME":"Mail"}]}}})"},
        {"/api/rest/json/v1/chambers",
         R"({"operation":{"result":{"status":"Success"},"Details":[{"chamberid":"11","chambername":"Work"}]}})"},
        {"/api/json/secrets",
         R"({"operation":{"result":{"status":"success"},"details":{"POLICY_USAGE":"ENFORCE"}}})"},
    };
    // Drops the query before the lookup: "/api/json/login?OPERATION_NAME=OPEN_VAULT&..." matches
    // "/api/json/login".
    const auto found = replies.find(request.target.substr(0, request.target.find('?')));
    return RawHttpServer::Reply{200, {}, found == replies.end() ? "" : found->second, false};
  }};
  net::CurlHttpClient http_{loop_, log_, {}};
  testing_support::FakeNerovaAuth auth_;
  testing_support::SettableReachability reachability_;
  SessionState session_;
  // Built on the server's base URL, so every request the loader makes reaches the loopback server.
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, server_.baseUrl()};
  testing_support::TempDir dir_;
  testing_support::RecordingOperations listing_;
  testing_support::FakeBrowser browser_;
  BrowserPopover popover_{browser_};
  // The loader writes into dir_.path(), and its first-page step is routed to listing_, where it is
  // recorded as "sendFirstPage" plus the requester.
  ServerVaultLoader loader_{
      {.api = api_,
       .session = session_,
       .send_first_page = [this](const Requester& requester) { listing_.sendFirstPage(requester); },
       .main_loop = loop_,
       .log = log_},
      dir_.path()};
};

TEST_F(ServerVaultLoaderTest, thePopupsSyncOfflineListsTheStoreThenSaysOffline) {
  // Unreachable: the sync answers synchronously from the store, so both checks below need no loop
  // run.
  reachability_.reachable = false;
  loader_.syncPopup(Requester::forPopup(popover_));
  EXPECT_EQ(listing_.operations(), std::vector<std::string>{"sendFirstPage popup"});
  EXPECT_EQ(browser_.popup_scripts,
            std::vector<std::string>{popupScript("offlineMode", std::nullopt)});
  EXPECT_TRUE(server_.received().empty());

  reachability_.reachable = true;
  listing_.calls.clear();
  loader_.syncPopup(Requester::forPopup(popover_));
  // The online sync is asynchronous; the first-page call marks the end of the load.
  ASSERT_TRUE(loop_.runUntil([&] { return !listing_.calls.empty(); }, kWait));
  // One request for each of the three replies: login, chambers and secrets.
  EXPECT_EQ(server_.received().size(), 3U);
  // The one script is the earlier "offlineMode"; the online sync adds none.
  EXPECT_EQ(browser_.popup_scripts.size(), 1U) << "online, no offlineMode";
}

TEST_F(ServerVaultLoaderTest, storesAllThreeRepliesThenListsAndAfterAPopupLoadReloadsTheTabView) {
  // The accepted passphrase goes into the login query, and tab t9 with page p9 lets the test see
  // the reload that a popup load causes.
  session_.acceptAuthPass("a+b/c=");
  session_.showVaultIn(browser_.tab("t9"));
  browser_.pages_of_tab["t9"] = {"p9"};
  // A page load first, then a popup load; only the popup load reloads p9.
  for (const bool from_popup : {false, true}) {
    listing_.calls.clear();
    loader_.loadVaultData(from_popup ? Requester::forPopup(popover_)
                                     : Requester::forPage(browser_.page("p1", "t1")));
    ASSERT_TRUE(loop_.runUntil([&] { return !listing_.calls.empty(); }, kWait));
    EXPECT_EQ(
        listing_.operations(),
        std::vector<std::string>{from_popup ? "sendFirstPage popup" : "sendFirstPage page:p1"});
    EXPECT_EQ(std::count(browser_.actions.begin(), browser_.actions.end(), "reload p9"),
              from_popup ? 1 : 0);
  }
  // The passphrase value is one query value: a "+" reaches the server as "+", not as a space.
  EXPECT_EQ(server_.sortedTargets()[0],
            "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=a%2Bb%2Fc%3D");
  // Three requests for each of the two loads. Sorted, the login target comes before
  // "/api/json/secrets" and "/api/rest/...", which is why index 0 is checked above.
  EXPECT_EQ(server_.sortedTargets().size(), 6U);

  // A second store on the same directory reads back what the loader stored.
  store::KvDB store(dir_.path(), log_);
  const auto secrets = store.fetchRecords<store::Secrets>();
  ASSERT_TRUE(secrets && secrets->size() == 1);
  EXPECT_EQ((*secrets)[0].secret_name, "Mail");
  // The one folder comes from the chambers reply.
  EXPECT_EQ(store.countRecords(store::Entity::Folders), 1);
  // Taken from "POLICY_USAGE" in the secrets reply.
  EXPECT_EQ(store.getSetting("policy_usage"), "ENFORCE");

  // Each line of the worker is logged on the main thread, before the list goes out.
  const auto& lines = log_.lines;
  // Each "Stored" line must come before this marker in the recorded log.
  const auto all_called = std::find(lines.begin(), lines.end(), "All APIs called!");
  ASSERT_NE(all_called, lines.end());
  for (const auto* line : {"Stored 1 secrets", "Stored 1 folders", "Stored 0 password policies"}) {
    EXPECT_LT(std::find(lines.begin(), lines.end(), line), all_called) << line;
  }
}

}  // namespace
}  // namespace extension
