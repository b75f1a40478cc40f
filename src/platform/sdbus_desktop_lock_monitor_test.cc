/*
 * Tests the monitor against a private dbus-daemon that stands in for the system bus, with
 * FakeLogin1 answering logind's calls and emitting its signals on the same main loop. Each test
 * first sets how FakeLogin1 answers the session look-up, then starts a monitor and waits for the
 * log line that ends the look-up. Events are then checked with a barrier: a known Lock and
 * PrepareForSleep(true) pair is emitted after the test's own signals. Because one connection
 * delivers messages in order, everything recorded before the pair was caused by the test's
 * signals.
 */
#include "platform/sdbus_desktop_lock_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "support/fake_login1.h"
#include "support/private_dbus_daemon.h"
#include "support/recording_log.h"
#include "support/scoped_environment_variable.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using Event = DesktopLockMonitor::Event;
using testing_support::FakeLogin1;
using testing_support::PrivateDbusDaemon;

constexpr auto kTimeout = std::chrono::seconds(10);
// Two distinct session paths, so a Lock on kOtherSession can be shown to go unheard.
const std::string kOurSession = "/org/freedesktop/login1/session/_32";
const std::string kOtherSession = "/org/freedesktop/login1/session/_7";

// A private bus as the system bus, logind's stand-in on it, and the monitor under test, all
// processed on the test's main loop.
class SdBusDesktopLockMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateDbusDaemon::installed()) {
      // With no daemon to run there is no bus, so the whole fixture is skipped rather than failed.
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    }
    std::string error;
    daemon_ = PrivateDbusDaemon::start(directory_.path(), error);
    ASSERT_TRUE(daemon_) << error;
    // Points sd_bus_open_system at the private daemon for the rest of the test.
    system_bus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", daemon_->address());
    logind_ = FakeLogin1::start(loop_, daemon_->address(), error);
    ASSERT_TRUE(logind_) << error;
  }

  // Starts a monitor and waits until it has looked its session up (and so listens).
  void startMonitor(const std::string& session_id = {}) {
    // Cleared so that a case in a loop finds only its own look-up's log line and events.
    log_.lines.clear();
    events_.clear();
    monitor_ = std::make_unique<SdBusDesktopLockMonitor>(loop_, log_, session_id);
    monitor_->start([this](Event event) { events_.push_back(event); });
    ASSERT_TRUE(loop_.runUntil(
        [&] {
          // These are the two log lines that follow and giveUpSession write, so whichever appears
          // first means the look-up is over.
          return log_.contains("following login session") || log_.contains("no login session");
        },
        kTimeout))
        << "the session look-up did not end";
  }

  // Emits Lock on our session and PrepareForSleep(true) after what the test emitted, and runs
  // the loop until those two arrive: what came before them is all that the test's signals
  // caused.
  std::vector<Event> eventsUpToBarrier(const std::string& session_path = kOurSession) {
    // Uses the followed session's path, so the barrier's Lock is heard whichever session the case
    // ends up following.
    logind_->emitLock(session_path);
    logind_->emitPrepareForSleep(true);
    const std::vector<Event> barrier = {Event::screenLocked, Event::goingToSleep};
    const bool arrived = loop_.runUntil(
        [&] {
          // The barrier counts as arrived only when it is the last two events, in its own order.
          return events_.size() >= barrier.size() &&
                 std::equal(barrier.begin(), barrier.end(), events_.end() - 2);
        },
        kTimeout);
    EXPECT_TRUE(arrived) << "the barrier's events did not arrive";
    // If the barrier never arrived, nothing is trimmed and every recorded event is returned,
    // alongside the failed expectation.
    std::vector<Event> before(events_.begin(), events_.end() - (arrived ? 2 : 0));
    events_.clear();
    return before;
  }

  testing_support::TempDir directory_;
  MainLoop loop_;
  testing_support::RecordingLog log_;
  std::unique_ptr<PrivateDbusDaemon> daemon_;
  std::optional<testing_support::ScopedEnvironmentVariable> system_bus_;
  std::unique_ptr<FakeLogin1> logind_;
  std::vector<Event> events_;
  std::unique_ptr<SdBusDesktopLockMonitor> monitor_;
};

TEST_F(SdBusDesktopLockMonitorTest, ourSessionsLockAndGoingToSleepAreHeardAndNothingElse) {
  logind_->answers.session_of_this_process = kOurSession;
  startMonitor();
  EXPECT_TRUE(log_.contains("following login session " + kOurSession));

  struct Case {
    const char* name;
    std::function<void()> emit;
    std::vector<Event> heard;
  };
  // Only signals from org.freedesktop.login1 are matched, so the same Lock sent from another
  // connection must go unheard.
  const Case cases[] = {
      {"Lock of our session", [&] { logind_->emitLock(kOurSession); }, {Event::screenLocked}},
      {"PrepareForSleep(true)", [&] { logind_->emitPrepareForSleep(true); }, {Event::goingToSleep}},
      {"PrepareForSleep(false), the wake-up", [&] { logind_->emitPrepareForSleep(false); }, {}},
      {"Lock of another session", [&] { logind_->emitLock(kOtherSession); }, {}},
      {"Lock of our session from a program other than logind",
       [&] { logind_->emitLockFromImpostor(kOurSession); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.emit();
    // An empty vector before the barrier means the case's signal caused nothing.
    EXPECT_EQ(eventsUpToBarrier(), c.heard);
  }
}

TEST_F(SdBusDesktopLockMonitorTest, aProcessOutsideAnySessionFollowsXdgSessionIdElseTheDisplay) {
  struct Case {
    const char* name;
    std::string session_of_this_process;
    std::string xdg_session_id;
    std::string user_display_session;
    std::string followed;  // empty: none
  };
  // FakeLogin1 answers GetSession("c4") with by_id. "c9" has no entry, so its look-up falls
  // through to the user's Display.
  const std::string by_id = "/org/freedesktop/login1/session/c4";
  const std::string display = "/org/freedesktop/login1/session/_2";
  const Case cases[] = {
      {"by process, before XDG_SESSION_ID", kOurSession, "c4", display, kOurSession},
      {"by XDG_SESSION_ID", "", "c4", display, by_id},
      {"an unknown XDG_SESSION_ID: the user's display", "", "c9", display, display},
      {"no XDG_SESSION_ID: the user's display", "", "", display, display},
      {"none at all", "", "", "", ""},
  };
  logind_->answers.sessions_by_id = {{"c4", by_id}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logind_->answers.session_of_this_process = c.session_of_this_process;
    logind_->answers.user_display_session = c.user_display_session;
    // Each case builds a fresh monitor. The previous one is destroyed by the assignment in
    // startMonitor.
    startMonitor(c.xdg_session_id);
    if (c.followed.empty()) {
      EXPECT_TRUE(log_.contains("no login session found")) << log_.lines.back();
      // Sleep is still heard; no session's Lock is.
      logind_->emitLock(kOurSession);
      logind_->emitPrepareForSleep(true);
      ASSERT_TRUE(loop_.runUntil([&] { return !events_.empty(); }, kTimeout));
      EXPECT_EQ(events_, std::vector<Event>{Event::goingToSleep});
    } else {
      EXPECT_TRUE(log_.contains("following login session " + c.followed)) << log_.lines.back();
      // The barrier itself uses c.followed, so an empty result shows that a session was followed
      // and nothing else was reported.
      EXPECT_EQ(eventsUpToBarrier(c.followed), std::vector<Event>{});
    }
  }
}

TEST_F(SdBusDesktopLockMonitorTest, withoutASystemBusItLogsOnceAndNeverCallsBack) {
  // A socket path inside the test's own directory where nothing listens, so opening the bus fails
  // inside start.
  testing_support::ScopedEnvironmentVariable no_bus(
      "DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (directory_.path() / "no-bus").string());
  SdBusDesktopLockMonitor monitor(loop_, log_, "");
  bool called = false;
  monitor.start([&](Event) { called = true; });
  // Exactly one line: start returns after the open fails, without subscribing or creating a watch.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_TRUE(log_.contains("no system bus")) << log_.lines.front();
  EXPECT_FALSE(called);
}

TEST_F(SdBusDesktopLockMonitorTest, losingTheBusIsLoggedOnce) {
  logind_->answers.session_of_this_process = kOurSession;
  startMonitor();
  // Destroying the fake logind and then the daemon ends the monitor's connection, which the watch
  // reports through on_lost.
  logind_.reset();
  daemon_.reset();
  ASSERT_TRUE(loop_.runUntil([&] { return log_.contains("connection is lost"); }, kTimeout));
  // No event may come out of the loss itself.
  EXPECT_EQ(log_.lines.size(), 2u);  // the session followed, the loss
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace platform
