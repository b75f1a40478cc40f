/*
 * Drives the full-tab view against a fake browser that records each request as a text action. Each
 * test checks which tabs open, when the popover is dismissed and which tab the session records as
 * the full-tab view.
 */
#include "extension/popup/full_tab_view.h"

#include <gtest/gtest.h>

#include "extension/core/browser_popover.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"

namespace extension {
namespace {

using Actions = std::vector<std::string>;

class FullTabViewTest : public ::testing::Test {
 protected:
  FullTabViewTest() {
    // Every test starts with an active window w1, which appears in each openTab action.
    browser_.active_window = "w1";
    browser_.actions.clear();  // the popover's initial size
  }

  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  SessionState session_;
  BrowserPopover popover_{browser_};
  std::optional<std::string> web_app_url_ = "https://keyrona.nerova.eu/";
  // The web application's address is read through this lambda on each call, so a test can change
  // web_app_url_ between calls.
  FullTabView view_{{.browser = browser_,
                     .session = session_,
                     .popover = popover_,
                     .web_app_url = [this] { return web_app_url_; },
                     .log = log_}};
};

TEST_F(FullTabViewTest, theFirstOpenOpensTheTabPageAndTheSecondReloadsAndFocusesIt) {
  view_.openTabView();
  EXPECT_EQ(browser_.actions,
            (Actions{"openTab w1 fake-extension://keyrona/KvTab.html active", "popover.dismiss"}));
  ASSERT_TRUE(session_.vaultTab().has_value());
  const std::string tab = session_.vaultTab()->id();

  // Giving the recorded tab a page makes the second call take the reload and activate path instead
  // of opening a new tab.
  browser_.actions.clear();
  browser_.pages_of_tab[tab] = {"vault-page"};
  view_.openTabView();
  EXPECT_EQ(browser_.actions, (Actions{"reload vault-page", "activate " + tab, "popover.dismiss"}));
  EXPECT_EQ(session_.vaultTab()->id(), tab);
}

TEST_F(FullTabViewTest, aRecordedTabWithoutPagesIsReplacedByANewOne) {
  session_.showVaultIn(browser_.tab("closed-by-the-user"));
  view_.openTabView();
  // The recorded tab has no page, so focusVaultTab opens a new tab; dismiss appears twice, once
  // from showVaultIn and once from focusVaultTab.
  EXPECT_EQ(browser_.actions, (Actions{"openTab w1 fake-extension://keyrona/KvTab.html active",
                                       "popover.dismiss", "popover.dismiss"}));
  EXPECT_NE(session_.vaultTab()->id(), "closed-by-the-user");
}

TEST_F(FullTabViewTest, withoutABaseUriOrAWindowNothingOpensAndThePopoverStays) {
  // An empty base URI stops both page openings before any window request.
  browser_.base_uri = "";
  view_.openTabView();
  view_.initiateDevMode();
  browser_.base_uri = "fake-extension://keyrona/";
  // With a base URI but no active window, neither the tab page nor the web application opens.
  browser_.active_window.reset();
  view_.openTabView();
  view_.launchWebsite();
  EXPECT_TRUE(browser_.actions.empty());
  EXPECT_FALSE(session_.vaultTab().has_value());
}

TEST_F(FullTabViewTest, devModeOpensThePopupPageAsTheTabView) {
  view_.initiateDevMode();
  EXPECT_EQ(browser_.actions, (Actions{"openTab w1 fake-extension://keyrona/KvPopup.html active",
                                       "popover.dismiss"}));
  EXPECT_TRUE(session_.vaultTab().has_value());
}

TEST_F(FullTabViewTest, operateInTabReplacesThePendingOperationAlsoWithNone) {
  view_.operateInTab(util::Json{{"action", "edit"}});
  EXPECT_EQ(session_.takePendingTabOperation(), util::Json({{"action", "edit"}}));

  view_.operateInTab(util::Json{{"action", "view"}});
  // Passing none replaces the pending view operation instead of being ignored.
  view_.operateInTab(std::nullopt);
  EXPECT_EQ(session_.takePendingTabOperation(), std::nullopt);
  ASSERT_FALSE(browser_.actions.empty());
  EXPECT_EQ(browser_.actions.back(), "popover.dismiss");
}

TEST_F(FullTabViewTest, theWebApplicationOpensOnlyAtAnHttpsOrLocalAddress) {
  // Each address is paired with the actions it should produce: https and loopback http open a tab,
  // while plain http to another host, another scheme and no address open nothing.
  const std::pair<std::optional<std::string>, Actions> cases[] = {
      {"https://keyrona.nerova.eu/",
       {"openTab w1 https://keyrona.nerova.eu/ active", "popover.dismiss"}},
      {"http://127.0.0.1:8443/app",
       {"openTab w1 http://127.0.0.1:8443/app active", "popover.dismiss"}},
      {"http://keyrona.nerova.eu/", {}},
      {"javascript:alert(1)", {}},
      {std::nullopt, {}},
  };
  for (const auto& [url, expected] : cases) {
    browser_.actions.clear();
    web_app_url_ = url;
    view_.launchWebsite();
    EXPECT_EQ(browser_.actions, expected) << url.value_or("none");
  }
  EXPECT_FALSE(session_.vaultTab().has_value()) << "the web application is not the tab view";
}

}  // namespace
}  // namespace extension
