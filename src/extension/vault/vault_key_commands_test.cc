/*
 * Tests VaultKeyCommands against a fake browser, with a recorder standing in for the inactivity
 * timer. A page that hands over the keys gets the resize, the popup data and "openTabView". Keys
 * from the popup send no page message and reload the vault tab's page only once a tab is set.
 */
#include "extension/vault/vault_key_commands.h"

#include <gtest/gtest.h>

#include "extension/core/browser_popover.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

class VaultKeyCommandsTest : public ::testing::Test {
 protected:
  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  BrowserPopover popover_{browser_};
  SessionState session_;
  testing_support::RecordingOperations others_;
  // others_ records "restartInactivityTimer" in place of a real timer.
  VaultKeyCommands commands_{session_, popover_, others_};
};

TEST_F(VaultKeyCommandsTest, keysFromAPageUnlockShowThePopupDataAndOpenTheTabView) {
  // Cleared so that only the resize from storeKeys remains.
  browser_.actions.clear();
  // An empty org key is stored and shown as it is.
  commands_.storeKeys("MK", "", Requester::forPage(browser_.page("p1", "t1")));
  EXPECT_EQ(session_.masterKey(), "MK");
  EXPECT_EQ(session_.orgKey(), "");
  EXPECT_EQ(browser_.actions, std::vector<std::string>{"resize 400x600"});
  EXPECT_EQ(browser_.popup_scripts,
            std::vector<std::string>{
                popupScript("showPopupData", util::Json{{"masterKey", "MK"}, {"orgKey", ""}})});
  ASSERT_EQ(browser_.dispatches.size(), 1U);
  EXPECT_EQ(browser_.dispatches[0].page, "p1");
  EXPECT_EQ(browser_.dispatches[0].name, "openTabView");
  EXPECT_EQ(browser_.dispatches[0].user_info, std::nullopt);
  EXPECT_EQ(others_.calls, std::vector<std::string>{"restartInactivityTimer"});
}

TEST_F(VaultKeyCommandsTest, keysFromThePopupReloadTheTabViewWhenThereIsOne) {
  commands_.storeKeys("MK", "OK", Requester::forPopup(popover_));
  session_.showVaultIn(browser_.tab("t9"));
  browser_.pages_of_tab["t9"] = {"p9"};
  commands_.storeKeys("MK2", "OK2", Requester::forPopup(popover_));
  // The first resize was recorded before either call. Each storeKeys adds "400x600", and only the
  // second reloads p9, because the vault tab was set between the calls.
  EXPECT_EQ(browser_.actions, (std::vector<std::string>{"resize 400x400", "resize 400x600",
                                                        "resize 400x600", "reload p9"}));
  EXPECT_TRUE(browser_.dispatches.empty());
  EXPECT_EQ(session_.masterKey(), "MK2");
  EXPECT_EQ(session_.orgKey(), "OK2");
}

}  // namespace
}  // namespace extension
