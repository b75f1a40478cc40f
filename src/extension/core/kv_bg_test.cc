#include "extension/core/kv_bg.h"

#include <gtest/gtest.h>

#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

using testing_support::FakeBrowser;
using testing_support::RecordingLog;
using testing_support::RecordingOperations;

class KvBGTest : public ::testing::Test {
 protected:
  KvBGTest() { browser_.window_of_tab["t1"] = "w1"; }

  FakeBrowser browser_;
  RecordingLog log_;
  RecordingOperations ops_;
  SessionState session_;
  PopoverController popover_{log_};
  PageLoads page_loads_{session_, ops_};
  MessageRouter router_{testing_support::recordingRouterTargets(ops_, session_, page_loads_, log_)};
  KvBG handler_{router_, session_, popover_, log_};
};

TEST_F(KvBGTest, contextMenuOnALockedVaultOpensThePopoverOfThePagesWindow) {
  browser_.actions.clear();
  handler_.contextMenuItemSelected("fill", browser_.page("p1", "t1"), util::Json{{"a", 1}});
  EXPECT_EQ(browser_.actions, std::vector<std::string>{"popover.show w1"});
  EXPECT_TRUE(browser_.dispatches.empty());
}

TEST_F(KvBGTest, contextMenuOnALockedVaultStopsSilentlyWithoutAWindow) {
  browser_.actions.clear();
  handler_.contextMenuItemSelected("fill", browser_.page("p9", "t9"), std::nullopt);
  EXPECT_TRUE(browser_.actions.empty());
}

TEST_F(KvBGTest, contextMenuOnAnUnlockedVaultShowsTheInPageMenuWithTheCommandsUserInfo) {
  session_.unlock("m", "");
  handler_.contextMenuItemSelected("fill", browser_.page("p1", "t1"), util::Json{{"a", 1}});
  handler_.contextMenuItemSelected("fill", browser_.page("p1", "t1"), std::nullopt);
  ASSERT_EQ(browser_.dispatches.size(), 2u);
  EXPECT_EQ(browser_.dispatches[0].name, "showContextMenu");
  EXPECT_EQ(browser_.dispatches[0].user_info, (util::Json{{"a", 1}}));
  EXPECT_FALSE(browser_.dispatches[1].user_info.has_value());
}

TEST_F(KvBGTest, toolbarItemIsAlwaysEnabledWithoutBadgeAndItsClickIsLogged) {
  std::optional<std::pair<bool, std::string>> answer;
  handler_.validateToolbarItem(platform::Window("w1", browser_),
                               [&](bool enabled, std::string badge) {
                                 answer = {enabled, badge};
                               });
  EXPECT_EQ(answer, std::make_optional(std::make_pair(true, std::string())));

  handler_.toolbarItemClicked(platform::Window("w1", browser_));
  EXPECT_EQ(log_.lines, std::vector<std::string>{"The extension's toolbar item was clicked"});
}

}  // namespace
}  // namespace extension
