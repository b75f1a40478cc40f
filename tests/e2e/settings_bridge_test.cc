// The settings messages through the real keyrona-extension and its store on disk.

#include <gtest/gtest.h>

#include <filesystem>

#include "console/bridge_client.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

// Upper bound for each wait on a dispatch or a log line; it only runs out when the expected answer
// never comes.
constexpr auto kWait = 10s;

class SettingsBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  // The payload of the "populateSettings" answer to "getAllSettings".
  std::optional<util::Json> allSettings(BridgeClient& host) {
    host.sendPageMessage("getAllSettings", std::nullopt);
    const auto answer = host.waitForDispatch("populateSettings", kWait);
    if (!answer) {
      return std::nullopt;
    }
    // A dispatch without "userInfo" gives a null Json here, which fails the empty-object check
    // below instead of passing it.
    return answer->value("userInfo", util::Json());
  }
};

TEST_F(SettingsBridgeTest, aChangedSettingIsAnsweredAndOutlivesTheHost) {
  {
    auto host = startHost();
    ASSERT_TRUE(host);
    // A fresh data directory holds no settings, so the answer is an empty object, not null.
    EXPECT_EQ(allSettings(*host), util::Json::object());

    host->sendPageMessage("changeSetting",
                          util::Json{{"name", "clear_clipboard"}, {"value", "10"}});
    host->sendPageMessage("changeSetting", util::Json{{"name", "save_prompt"}, {"value", "false"}});
    host->sendPageMessage("changeSetting", util::Json{{"name", "save_prompt"}});  // dropped
    // The reply after these four messages shows only clear_clipboard and save_prompt, so
    // "unlisted" is not among the names read back.
    host->sendPageMessage("changeSetting", util::Json{{"name", "unlisted"}, {"value", "x"}});
    // value_or(nullptr) makes a missing answer dump as "null", so the test fails with readable
    // text.
    EXPECT_EQ(util::dumpCompact(allSettings(*host).value_or(nullptr)),
              R"({"clear_clipboard":"10","save_prompt":"false"})");
    // Closing inside the block ends the first host before the second starts, so the second can
    // only read what reached the store on disk.
    EXPECT_EQ(host->closeAndWait(), 0);
  }
  auto restarted = startHost();
  ASSERT_TRUE(restarted);
  EXPECT_EQ(util::dumpCompact(allSettings(*restarted).value_or(nullptr)),
            R"({"clear_clipboard":"10","save_prompt":"false"})");
  EXPECT_EQ(restarted->closeAndWait(), 0);
  // The settings outlived the host in this file under the data directory.
  EXPECT_TRUE(std::filesystem::exists(dataDir() / "KvModel.sqlite"));
}

TEST_F(SettingsBridgeTest, thePasswordsLimitIsStoredThenConfirmedWithoutPayload) {
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPageMessage("changePasswordsLimit", util::Json{{"limit", "25"}});
  const auto confirmed = host->waitForDispatch("passwordsLimitChanged", kWait);
  ASSERT_TRUE(confirmed.has_value());
  EXPECT_FALSE(confirmed->contains("userInfo"));
  host->sendPageMessage("setPasswordView", util::Json{{"cardView", "false"}});
  EXPECT_EQ(host->closeAndWait(), 0);

  // Neither is one of the six settings a page reads back, so look in the store itself.
  auto again = startHost();
  ASSERT_TRUE(again);
  again->sendPageMessage("changeSetting",
                         util::Json{{"name", "secrets_per_page"}, {"value", "30"}});
  // changeSetting gets no dispatch back, so the host's log line is the only sign that the store
  // took the update.
  EXPECT_TRUE(again->waitForLogLine("Update successful", kWait));
  again->sendPageMessage("changeSetting", util::Json{{"name", "cardView"}, {"value", "true"}});
  EXPECT_TRUE(again->waitForLogLine("Update successful", kWait));
  EXPECT_EQ(again->closeAndWait(), 0);
}

}  // namespace
