// The vault locks with the desktop: keyrona-extension over the bridge, listening on a private
// system bus where a stand-in for the login manager announces the screen lock and sleep.

#include <gtest/gtest.h>

#include "console/bridge_client.h"
#include "platform/main_loop.h"
#include "support/extension_over_bridge.h"
#include "support/fake_login1.h"
#include "support/private_dbus_daemon.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;
constexpr char kSession[] = "/org/freedesktop/login1/session/c7";

class DesktopLockBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override {
    if (!testing_support::PrivateDbusDaemon::installed()) {
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps)";
    }
    std::string error;
    bus_ = testing_support::PrivateDbusDaemon::start(temp_.path(), error);
    ASSERT_TRUE(bus_) << error;
    login1_ = testing_support::FakeLogin1::start(loop_, bus_->address(), error);
    ASSERT_TRUE(login1_) << error;
    login1_->answers.sessions_by_id["c7"] = kSession;
    system_bus_address_ = bus_->address();
    session_id_ = "c7";
  }

  // Starts the host, unlocked, and waits until it follows the session; the stand-in answers
  // on this thread's loop.
  std::unique_ptr<console::BridgeClient> unlockedHost() {
    auto host = startHost();
    if (!host) {
      return nullptr;
    }
    EXPECT_TRUE(serveUntil(
        [&] { return host->waitForLogLine("desktop lock: following login session", 0ms); }));
    host->sendPageMessage("setMasterKey", util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
    EXPECT_TRUE(host->waitForDispatch("openTabView", kWait));
    return host;
  }

  // Serves the stand-in's bus on this thread until `done` holds. The host's answers arrive on
  // the bridge client's thread, not on this loop, so the loop is turned in short slices.
  bool serveUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      loop_.runUntil(done, 10ms);
    }
    return true;
  }

  // What the page's in-page icon gets: whether the vault counts as unlocked.
  static bool unlocked(console::BridgeClient& host) {
    host.sendPageMessage("zIconClicked", util::Json{{"domain", "github.com"}});
    const auto answer = host.waitForDispatch("show_secrets_list_for_frame", kWait);
    EXPECT_TRUE(answer.has_value());
    return answer && (*answer)["userInfo"].value("isLoggedIn", false);
  }

  platform::MainLoop loop_;
  std::unique_ptr<testing_support::PrivateDbusDaemon> bus_;
  std::unique_ptr<testing_support::FakeLogin1> login1_;
};

TEST_F(DesktopLockBridgeTest, theScreenLockAndSleepLockTheVault) {
  for (const bool screen_lock : {true, false}) {
    auto host = unlockedHost();
    ASSERT_TRUE(host);
    ASSERT_TRUE(unlocked(*host));
    if (screen_lock) {
      login1_->emitLock(kSession);
    } else {
      login1_->emitPrepareForSleep(false);  // waking up locks nothing
      login1_->emitPrepareForSleep(true);
    }
    const auto* expected = screen_lock ? "The screen locked: locking the vault"
                                       : "The computer is going to sleep: locking the vault";
    ASSERT_TRUE(serveUntil([&] { return host->waitForLogLine(expected, 0ms); })) << expected;
    EXPECT_FALSE(unlocked(*host));
    EXPECT_EQ(host->closeAndWait(), 0);
  }
}

TEST_F(DesktopLockBridgeTest, anotherSessionsLockLeavesTheVaultUnlocked) {
  auto host = unlockedHost();
  ASSERT_TRUE(host);
  login1_->emitLock("/org/freedesktop/login1/session/c9");
  // Then a sleep, which does lock: the other session's lock came before it and did nothing.
  login1_->emitPrepareForSleep(true);
  ASSERT_TRUE(serveUntil([&] {
    return host->waitForLogLine("The computer is going to sleep: locking the vault", 0ms);
  }));
  EXPECT_EQ(host->closeAndWait(), 0);
  for (const auto& line : host->logLines()) {
    EXPECT_EQ(line.find("The screen locked"), std::string::npos) << line;
  }
}

}  // namespace
