/*
 * Tests the settings commands against a real store in a temporary directory, a fake browser that
 * records what each page is sent, and a recorder of inactivity-timer calls.
 */
#include "extension/settings/store_settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/kv_db.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

class StoreSettingsCommandsTest : public ::testing::Test {
 protected:
  // Each call builds a requester for page p1 in tab t1, and the dispatches it causes land in
  // browser_.
  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }

  testing_support::TempDir dir_;
  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  // Declared after dir_ and log_, which it is built from, because members are initialised in
  // declaration order.
  store::KvDB db_{dir_.path(), log_};
  testing_support::RecordingOperations timer_;
  StoreSettingsCommands commands_{db_, timer_, log_};
};

TEST_F(StoreSettingsCommandsTest, sendsTheStoredPageSettingsInTheirOrderAndLeavesOutTheRest) {
  // Sent before anything is stored, so the first dispatch carries an empty object.
  commands_.sendAllSettings(page());
  for (const auto& [name, value] : {std::pair{"autofill_subdomains", "true"},
                                    {"secrets_per_page", "50"},
                                    {"INACTIVE_TIMEOUT", "15"},
                                    {"ALLOW_MULTIPLE_URL", "Enabled"},
                                    {"Save_Prompt", "false"}}) {
    ASSERT_TRUE(db_.setSetting(name, value));
  }
  commands_.sendAllSettings(page());

  // Five settings are stored, but the sent object holds only three, because secrets_per_page and
  // Save_Prompt are not among the page-visible names.
  ASSERT_EQ(browser_.dispatches.size(), 2U);
  EXPECT_EQ(browser_.dispatches[0].name, "populateSettings");
  EXPECT_EQ(browser_.dispatches[0].user_info, util::Json::object());
  EXPECT_EQ(browser_.dispatches[1].page, "p1");
  EXPECT_EQ(
      util::dumpCompact(browser_.dispatches[1].user_info.value()),
      R"({"ALLOW_MULTIPLE_URL":"Enabled","INACTIVE_TIMEOUT":"15","autofill_subdomains":"true"})");
}

TEST_F(StoreSettingsCommandsTest, storesEachPreference) {
  commands_.changeSetting("clear_clipboard", "10");
  commands_.changePasswordsLimit(page(), "25");
  commands_.setPasswordView("false");

  EXPECT_EQ(db_.getSetting("clear_clipboard"), "10");
  EXPECT_EQ(db_.getSetting("secrets_per_page"), "25");
  EXPECT_EQ(db_.getSetting("cardView"), "false");
  // changeSetting and setPasswordView send nothing. Only the stored limit is confirmed, and it has
  // no payload.
  ASSERT_EQ(browser_.dispatches.size(), 1U);
  EXPECT_EQ(browser_.dispatches[0].name, "passwordsLimitChanged");
  EXPECT_EQ(browser_.dispatches[0].user_info, std::nullopt);
}

TEST(StoreSettingsCommandsFailureTest, aLimitThatWasNotStoredIsNotConfirmed) {
  const testing_support::TempDir temp;
  const auto& dir = temp.path();
  // A regular file stands where the store expects a directory, so storing the limit fails. The
  // no-op stop_process keeps that failure from ending the test process.
  const auto file = dir / "not-a-directory";
  std::ofstream(file) << "x";
  testing_support::FakeBrowser browser;
  testing_support::RecordingLog log;
  store::KvDB db(file, log, {.stop_process = [] {}});
  testing_support::RecordingOperations timer;
  StoreSettingsCommands commands(db, timer, log);

  commands.changePasswordsLimit(Requester::forPage(browser.page("p1", "t1")), "25");

  EXPECT_TRUE(browser.dispatches.empty());
  EXPECT_TRUE(log.contains("Could not store the setting secrets_per_page"));
}

TEST_F(StoreSettingsCommandsTest, changingTheInactiveTimeoutRestartsTheTimerAgainAfterStoringIt) {
  commands_.changeSetting("INACTIVE_TIMEOUT", "5");
  EXPECT_EQ(db_.getSetting("INACTIVE_TIMEOUT"), "5");
  EXPECT_EQ(timer_.calls, std::vector<std::string>{"restartInactivityTimer"});
  timer_.calls.clear();
  // The name match is case-sensitive, and other settings never touch the timer.
  commands_.changeSetting("inactive_timeout", "5");
  commands_.changeSetting("clear_clipboard", "5");
  EXPECT_TRUE(timer_.calls.empty());
}

}  // namespace
}  // namespace extension
