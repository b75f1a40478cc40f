/*
 * Drives TimedSessionLock with a manual clock whose timers fire only when the test advances it,
 * and a queue of main-loop tasks that run only when the test drains it. The fixture starts
 * unlocked with cached login data, and the lock's forget callbacks just count their calls. Tests
 * read the store's settings as the lock does and observe the session, browser actions, popup
 * scripts, pasteboard and host application requests.
 */
#include "extension/lock/timed_session_lock.h"

#include <gtest/gtest.h>

#include "extension/core/browser_popover.h"
#include "store/kv_db.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/fake_pasteboard.h"
#include "support/manual_clock.h"
#include "support/queued_tasks.h"
#include "support/recording_host_app.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class TimedSessionLockTest : public ::testing::Test {
 protected:
  // The browser's action list is cleared so tests see only what the lock itself does.
  TimedSessionLockTest() {
    auth_.current_user = session::CurrentUser{};
    session_.unlock("mk", "ok");
    session_.cacheLoginData("LD");
    browser_.actions.clear();
  }

  void setSetting(std::string_view name, const std::string& value) {
    ASSERT_TRUE(store_.setSetting(name, value));
  }

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  testing_support::FakeBrowser browser_;
  testing_support::ManualClock clock_;
  testing_support::QueuedTasks main_loop_;
  testing_support::FakePasteboard pasteboard_;
  testing_support::RecordingHostApp host_app_;
  testing_support::FakeNerovaAuth auth_;
  store::KvDB store_{dir_.path(), log_};
  SessionState session_;
  BrowserPopover popover_{browser_};
  int prompts_forgotten_ = 0;
  int auto_logins_forgotten_ = 0;
  TimedSessionLock lock_{{.session = session_,
                          .popover = popover_,
                          .store = store_,
                          .auth = auth_,
                          .host_app = host_app_,
                          .pasteboard = pasteboard_,
                          .timers = clock_.timerMaker(),
                          .main_loop = main_loop_,
                          .log = log_,
                          .forget_save_prompts = [this] { ++prompts_forgotten_; },
                          .forget_auto_logins = [this] { ++auto_logins_forgotten_; }}};
};

// INACTIVE_TIMEOUT is in minutes and may be fractional: "0.5" locks after 30s; each case unlocks
// again because the previous one ended locked.
TEST_F(TimedSessionLockTest, theVaultLocksAfterTheTimeoutFromTheLatestActivity) {
  struct Case {
    std::string timeout;
    std::chrono::milliseconds locked_after;
  };
  for (const auto& c : {Case{"0.5", 30s}, Case{"15", 15min}}) {
    session_.unlock("mk", "ok");
    setSetting("INACTIVE_TIMEOUT", c.timeout);
    lock_.restartInactivityTimer();
    // One millisecond short of the period the vault is still open, and it locks exactly at the
    // period.
    clock_.advance(c.locked_after - 1ms);
    EXPECT_TRUE(session_.isUnlocked()) << c.timeout;
    clock_.advance(1ms);
    EXPECT_FALSE(session_.isUnlocked()) << c.timeout;
  }
}

// The restart at minute 14 replaces the running timer, so the lock comes at minute 29, fifteen
// minutes after that restart.
TEST_F(TimedSessionLockTest, activityAtMinuteFourteenPostponesTheLock) {
  setSetting("INACTIVE_TIMEOUT", "15");
  lock_.restartInactivityTimer();
  clock_.advance(14min);
  lock_.restartInactivityTimer();
  clock_.advance(14min);
  EXPECT_TRUE(session_.isUnlocked());
  clock_.advance(1min);
  EXPECT_FALSE(session_.isUnlocked());
  EXPECT_EQ(clock_.runningTimers(), 0) << "no timer after the lock until the next restart";
}

TEST_F(TimedSessionLockTest, theLockKeepsTheLoginDataPausesAndClosesThePopupAndClosesTheTabView) {
  session_.showVaultIn(browser_.tab("vault"));
  setSetting("INACTIVE_TIMEOUT", "1");
  lock_.restartInactivityTimer();
  clock_.advance(1min);

  // The keys are gone but the cached login data stays, and only the save prompts are forgotten,
  // not the auto-logins.
  EXPECT_FALSE(session_.masterKey() || session_.orgKey());
  EXPECT_EQ(session_.cachedLoginData(), "LD");
  EXPECT_EQ(prompts_forgotten_, 1);
  EXPECT_EQ(auto_logins_forgotten_, 0);
  EXPECT_EQ(browser_.actions, (Strings{"resize 400x400", "close vault"}));
  // The resize and the tab's closing happen at once; the popup message is posted to the main loop,
  // which has not run yet.
  EXPECT_TRUE(browser_.popup_scripts.empty()) << "the popup hears of it on a later turn";

  main_loop_.runAll();
  EXPECT_EQ(browser_.popup_scripts, Strings{popupScript("pausePopup", std::nullopt)});
  EXPECT_EQ(browser_.actions.back(), "popover.dismiss");
  EXPECT_TRUE(session_.vaultTab().has_value()) << "the closed tab stays recorded";
}

// Only a finite period above zero arms the timer; anything else is logged, and the timer armed
// before is gone too.
TEST_F(TimedSessionLockTest, aTimeoutThatIsNotAPeriodArmsNoTimer) {
  // Before each bad value a valid "1" arms a timer, so zero running timers afterwards shows that
  // the failed restart also dropped the earlier timer.
  for (const std::string value :
       {"", "abc", "5min", "inf", "nan", "-1", "0", "1e300", "0x10", " 5x", "1,5"}) {
    setSetting("INACTIVE_TIMEOUT", "1");
    lock_.restartInactivityTimer();
    setSetting("INACTIVE_TIMEOUT", value);
    log_.lines.clear();
    lock_.restartInactivityTimer();
    EXPECT_EQ(clock_.runningTimers(), 0) << value;
    EXPECT_EQ(log_.lines, Strings{"Error unwrapping inactivity timeout!"}) << value;
  }
  // An absent setting is logged like an unreadable one, and a day later the vault is still open.
  ASSERT_TRUE(store_.clearEntity(store::Entity::Settings));
  log_.lines.clear();
  lock_.restartInactivityTimer();
  EXPECT_EQ(log_.lines, Strings{"Error unwrapping inactivity timeout!"}) << "absent";
  clock_.advance(24h);
  EXPECT_TRUE(session_.isUnlocked());
}

// Every piece of per-user state is set first, including a store record outside the settings, so
// the checks below show sign-out clears each one.
TEST_F(TimedSessionLockTest, signOutForgetsTheUserEverywhereAndHandsOverToTheHostApp) {
  session_.acceptAuthPass("previous user's passphrase value");
  session_.setPendingTabOperation(util::Json{{"action", "edit"}});
  session_.showVaultIn(browser_.tab("vault"));
  setSetting("INACTIVE_TIMEOUT", "15");
  setSetting("data_loaded", "true");
  ASSERT_TRUE(store_.replaceRecords(std::vector<store::NeverSaveUrls>{{.id = 1, .url = "a.com"}}));
  lock_.restartInactivityTimer();

  lock_.performSignOut();

  EXPECT_FALSE(session_.masterKey() || session_.orgKey() || session_.cachedLoginData() ||
               session_.acceptedAuthPass() || session_.vaultTab());
  EXPECT_EQ(session_.takePendingTabOperation(), std::nullopt);
  EXPECT_EQ(prompts_forgotten_, 1);
  EXPECT_EQ(auto_logins_forgotten_, 1);
  EXPECT_EQ(auth_.revocations, 1);
  for (const auto entity : store::allEntities()) {
    EXPECT_EQ(store_.countRecords(entity), 0) << store::schemaOf(entity).name();
  }
  // Sign-out dismisses before resizing, the reverse of the lock's order, and sends no pausePopup.
  EXPECT_EQ(browser_.actions, (Strings{"close vault", "popover.dismiss", "resize 400x400"}));
  EXPECT_EQ(host_app_.requests, Strings{"logout"});
  EXPECT_EQ(clock_.runningTimers(), 0) << "the hand-over stops the inactivity timer";
}

// clear_clipboard is in seconds and may be fractional; an absent, unreadable, negative or infinite
// value falls back to 30s. Settings persist between cases, so the absent case has to run first.
TEST_F(TimedSessionLockTest, aCopiedSecretLeavesTheClipboardAfterThePeriodUnlessReplaced) {
  struct Case {
    std::optional<std::string> setting;
    std::chrono::milliseconds period;
  };
  for (const auto& c : {Case{std::nullopt, 30s}, Case{"10", 10s}, Case{"0.5", 500ms},
                        Case{"soon", 30s}, Case{"-3", 30s}, Case{"inf", 30s}}) {
    if (c.setting) {
      setSetting("clear_clipboard", *c.setting);
    }
    lock_.copyWithAutoClear("hunter2");
    EXPECT_EQ(pasteboard_.text_on_board, "hunter2");
    clock_.advance(c.period - 1ms);
    EXPECT_EQ(pasteboard_.text_on_board, "hunter2") << c.setting.value_or("absent");
    clock_.advance(1ms);
    EXPECT_EQ(pasteboard_.text_on_board, std::nullopt) << c.setting.value_or("absent");
  }
}

// The clearing compares the pasteboard with the latest copy, so text another program put there
// survives.
TEST_F(TimedSessionLockTest, theClearingLeavesTheUsersOwnCopyAndOnlyTheLatestCopyIsCleared) {
  lock_.copyWithAutoClear("first");
  pasteboard_.otherProgramCopies("the user's text");
  clock_.advance(30s);
  EXPECT_EQ(pasteboard_.text_on_board, "the user's text");

  // Copying "two" at 20s cancels "one"'s timer and starts a fresh 30s, so the board is cleared at
  // 50s, not at 30s.
  lock_.copyWithAutoClear("one");
  clock_.advance(20s);
  lock_.copyWithAutoClear("two");
  clock_.advance(20s);
  EXPECT_EQ(pasteboard_.text_on_board, "two") << "the first copy's clearing was cancelled";
  clock_.advance(10s);
  EXPECT_EQ(pasteboard_.text_on_board, std::nullopt);
}

}  // namespace
}  // namespace extension
