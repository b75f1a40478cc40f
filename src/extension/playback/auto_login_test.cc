#include "extension/playback/auto_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/fake_browser.h"
#include "support/null_log.h"
#include "support/recording_log.h"

namespace extension {
namespace {

class AutoLoginTest : public ::testing::Test {
 protected:
  int linesOf(std::string_view text) const {
    return static_cast<int>(std::count(log_.lines.begin(), log_.lines.end(), text));
  }

  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  AutoLogin auto_login_{log_};
  platform::Tab tab_ = browser_.tab("t1");
};

TEST_F(AutoLoginTest, aRecordIsReadyOnlyWhenItsTypeSaysSo) {
  const struct {
    std::string record;
    bool returned;
    bool logs_reloading;
  } cases[] = {
      {R"({"type":"playback","reloading":false,"recording":{}})", true, false},
      {R"({"type":"playback","reloading":true})", false, true},
      {R"({"type":"playback"})", false, true},
      {R"({"type":"playback","reloading":0})", false, true},
      {R"({"type":"playback","reloading":"false"})", false, true},
      {R"({"type":"login","reloading":true})", true, false},
      {R"({"type":"login"})", true, false},
      {R"({"type":"fill"})", false, true},
      {R"({"type":7})", false, false},
      {R"({"secretid":"1"})", false, false},
      {R"(["type","login"])", false, false},
  };
  for (const auto& c : cases) {
    log_.lines.clear();
    auto_login_.setAutoLoginData(tab_, util::Json::parse(c.record));
    const auto read = auto_login_.autoLoginDataForTab(tab_);
    EXPECT_EQ(read.has_value(), c.returned) << c.record;
    if (read) {
      EXPECT_EQ(*read, util::Json::parse(c.record));
    }
    EXPECT_EQ(linesOf("Reloading !!!!!"), c.logs_reloading ? 1 : 0) << c.record;
  }
}

TEST_F(AutoLoginTest, reloadingMarksOnlyAPlaybackRecord) {
  auto_login_.setAutoLoginData(tab_, util::Json{{"type", "playback"}});
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(tab_));
  auto_login_.setReloading(tab_, false);
  EXPECT_EQ(auto_login_.autoLoginDataForTab(tab_),
            (util::Json{{"type", "playback"}, {"reloading", false}}));
  auto_login_.setReloading(tab_, true);
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(tab_));

  const util::Json login = {{"type", "login"}, {"secretid", "1"}};
  auto_login_.setAutoLoginData(tab_, login);
  auto_login_.setReloading(tab_, true);
  EXPECT_EQ(auto_login_.autoLoginDataForTab(tab_), login);

  const auto other = browser_.tab("t2");
  auto_login_.setReloading(other, false);
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(other));
  EXPECT_EQ(linesOf("Reloading !!!!!"), 2);
}

TEST_F(AutoLoginTest, tabsKeepTheirOwnRecordsUntilReplacedOrRemoved) {
  const auto other = browser_.tab("t2");
  auto_login_.setAutoLoginData(tab_, util::Json{{"type", "login"}, {"secretid", "1"}});
  auto_login_.setAutoLoginData(other, util::Json{{"type", "login"}, {"secretid", "2"}});
  auto_login_.setAutoLoginData(tab_, util::Json{{"type", "login"}, {"secretid", "3"}});
  EXPECT_EQ(auto_login_.autoLoginDataForTab(tab_)->at("secretid"), "3");
  EXPECT_EQ(auto_login_.autoLoginDataForTab(other)->at("secretid"), "2");

  auto_login_.removeAutoLoginData(tab_);
  auto_login_.removeAutoLoginData(tab_);
  EXPECT_EQ(linesOf("playback deleted"), 1);
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(tab_));
  auto_login_.setAutoLoginData(other, std::nullopt);
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(other));

  auto_login_.setAutoLoginData(tab_, util::Json{{"type", "login"}});
  auto_login_.forgetAll();
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(tab_));
}

// Readers on other threads while one thread stores, marks and removes records: every read sees
// a whole record or none (ASan would catch a read that overlaps a change of the table).
TEST_F(AutoLoginTest, readsNeverOverlapAChange) {
  testing_support::NullLog log;  // read from several threads
  AutoLogin auto_login(log);
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      const auto tab = browser_.tab("t" + std::to_string(r % 2));
      while (!done) {
        if (const auto read = auto_login.autoLoginDataForTab(tab)) {
          if (read->value("type", "") != "playback" || read->value("step", -1) < 0) {
            ++torn;
          }
        }
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    const auto tab = browser_.tab("t" + std::to_string(i % 2));
    auto_login.setAutoLoginData(
        tab, util::Json{{"type", "playback"}, {"step", i}, {"reloading", false}});
    auto_login.setReloading(tab, i % 3 == 0);
    if (i % 5 == 0) {
      auto_login.removeAutoLoginData(tab);
    }
  }
  done = true;
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace extension
