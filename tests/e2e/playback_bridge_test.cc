// Automatic logins through the real keyrona-extension against keyrona-devserver's seeded
// recordings: Harbor Bank's three-step login played back across the page loads of one tab, and
// the two-step single sign-on started from the popup in a new tab; a site without a recording
// filled in a new tab once it shows a form.

#include <gtest/gtest.h>

#include "console/bridge_client.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;
using util::Json;

constexpr auto kWait = 20s;

Json payloadOf(const std::optional<Json>& dispatch) {
  if (!dispatch || !dispatch->contains("userInfo")) {
    return Json::object();
  }
  return (*dispatch)["userInfo"];
}

class PlaybackBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startServer());
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    host_ = startHost();
    ASSERT_TRUE(host_);
    host_->sendPageMessage("setMasterKey", Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
    host_->sendPageMessage("sync", std::nullopt);
    ASSERT_TRUE(host_->waitForDispatch("populateSecrets", kWait).has_value());
  }

  // The next "playback" a page got, with the page it went to.
  std::pair<std::string, Json> nextPlayback() {
    const auto dispatch = host_->waitForDispatch("playback", kWait);
    EXPECT_TRUE(dispatch.has_value());
    return {dispatch ? dispatch->value("page", "") : "", payloadOf(dispatch)};
  }

  // The page navigates, as a playback step makes it: "reloading" first, then the next document
  // loads at `url`.
  void loadNextPage(const std::string& url) {
    host_->sendPageMessage("reloading", std::nullopt);
    host_->navigate();
    host_->sendPageMessage("contentScriptLoaded", Json{{"frameurl", url}});
    ASSERT_TRUE(host_->waitForDispatch("setKeys", kWait).has_value());
  }

  // The script reports that it finished step `step_no` of the playback `state`.
  void reportStep(Json state, int step_no, int total_steps, const std::string& frameurl) {
    state["step_no"] = step_no;
    state["total_steps"] = total_steps;
    state["frameurl"] = frameurl;
    state["secretUrl"] = state["secretDetails"]["secretUrl"];
    host_->sendPageMessage("continuePlayback", state);
  }

  // True when no "playback" is queued once the host has answered a later message.
  bool noPlaybackQueued() {
    host_->sendPageMessage("getAllSettings", std::nullopt);
    EXPECT_TRUE(host_->waitForDispatch("populateSettings", kWait).has_value());
    for (const auto& message : host_->takeAll()) {
      if (message.value("name", "") == "playback") {
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<BridgeClient> host_;
};

TEST_F(PlaybackBridgeTest, aThreeStepLoginIsPlayedBackAcrossThePageLoadsOfOneTab) {
  const std::string login = "https://id.harborbank.example/login";
  host_->sendPageMessage("autologin", Json{{"submit", "true"},
                                           {"secretid", "2011"},
                                           {"actionName", "fillLogin"},
                                           {"frameurl", login},
                                           {"domain", "id.harborbank.example"}});
  auto [page, state] = nextPlayback();
  EXPECT_EQ(page, host_->currentPage());
  EXPECT_EQ(state["step_no"], 0);
  EXPECT_EQ(Json::parse(state.value("steps", "[]")).size(), 3U) << "the default recording";
  EXPECT_EQ(state["secretDetails"].value("secretname", ""), "Harbor Bank online banking");
  EXPECT_TRUE(host_->waitForLogLine("Error unwrapping playbackl data", kWait))
      << "the recording that is not the default is passed over";

  // Step 1 ran and sent the page on; the next page resumes, then reports step 1.
  ASSERT_NO_FATAL_FAILURE(loadNextPage(login + "/password"));
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(page, host_->currentPage());
  EXPECT_EQ(state["step_no"], 0);
  reportStep(state, 1, 3, login + "/password");
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(state["step_no"], 1);

  // The same report twice moves the playback on once.
  reportStep(state, 2, 3, login + "/password");
  reportStep(state, 2, 3, login + "/password");
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(state["step_no"], 2);
  ASSERT_NO_FATAL_FAILURE(loadNextPage(login + "/device"));
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(state["step_no"], 2) << "the stored step, resent to the new page";
  EXPECT_TRUE(noPlaybackQueued()) << "the repeated report";

  // The last step ends the playback: the next page of the tab gets nothing.
  reportStep(state, 3, 3, login + "/device");
  EXPECT_TRUE(host_->waitForLogLine("playback deleted", kWait));
  ASSERT_NO_FATAL_FAILURE(loadNextPage("https://id.harborbank.example/accounts"));
  EXPECT_TRUE(noPlaybackQueued());
  EXPECT_EQ(host_->closeAndWait(), 0);
}

TEST_F(PlaybackBridgeTest, theSingleSignOnIsPlayedBackInANewTabOpenedFromThePopup) {
  const std::string first_tab = host_->currentTab();
  host_->sendPopupCommand("newTabAutologin", Json{{"secretid", "2033"},
                                                  {"frameurl", "https://sso.halden.example/"},
                                                  {"actionName", "fillLogin"},
                                                  {"submit", "true"}});
  const auto opened = host_->waitFor(
      [](const Json& m) {
        return m.value("type", "") == "request" && m.value("op", "") == "window.openTab";
      },
      kWait);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->value("url", ""), "https://sso.halden.example/");
  EXPECT_EQ(opened->value("active", false), true);
  ASSERT_NE(host_->currentTab(), first_tab);

  // The new tab's first page takes the playback up; the old tab has none.
  host_->sendPageMessage("contentScriptLoaded", Json{{"frameurl", "https://sso.halden.example/"}});
  auto [page, state] = nextPlayback();
  EXPECT_EQ(page, host_->currentPage());
  EXPECT_EQ(state["step_no"], 0);
  EXPECT_EQ(Json::parse(state.value("steps", "[]")).size(), 2U);
  reportStep(state, 1, 2, "https://sso.halden.example/");
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(state["step_no"], 1);
  ASSERT_NO_FATAL_FAILURE(loadNextPage("https://SSO.halden.example/password"));
  std::tie(page, state) = nextPlayback();
  EXPECT_EQ(state["step_no"], 1);
  reportStep(state, 2, 2, "https://sso.halden.example/password");
  EXPECT_TRUE(host_->waitForLogLine("playback deleted", kWait));
  EXPECT_EQ(host_->closeAndWait(), 0);
}

TEST_F(PlaybackBridgeTest, aSiteWithoutARecordingIsFilledInTheNewTabsFirstForm) {
  host_->sendPageMessage("newTabAutologin", Json{{"secretid", "2001"},
                                                 {"frameurl", "https://github.com/login"},
                                                 {"actionName", "fillLogin"},
                                                 {"submit", "true"}});
  ASSERT_TRUE(
      host_->waitFor([](const Json& m) { return m.value("op", "") == "window.openTab"; }, kWait));
  host_->sendPageMessage("pageWithForm", std::nullopt);
  const Json fill = payloadOf(host_->waitForDispatch("fillLogin", kWait));
  EXPECT_EQ(fill.value("submit", ""), "true");
  EXPECT_EQ(fill.value("frameurl", ""), "https://github.com/login");
  EXPECT_EQ(fill["secretDetails"].value("secretname", ""), "GitHub");

  host_->sendPageMessage("pageWithForm", std::nullopt);
  host_->sendPageMessage("getAllSettings", std::nullopt);
  ASSERT_TRUE(host_->waitForDispatch("populateSettings", kWait).has_value());
  for (const auto& message : host_->takeAll()) {
    EXPECT_NE(message.value("name", ""), "fillLogin") << "a login fills once";
  }
  EXPECT_EQ(host_->closeAndWait(), 0);
}

}  // namespace
