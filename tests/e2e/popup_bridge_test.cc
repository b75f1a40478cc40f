// The popup's commands through the real keyrona-extension, signed in with the real keyrona
// program, against keyrona-devserver and its seeded vault.

#include <gtest/gtest.h>

#include "console/bridge_client.h"
#include "console/frame_text.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;
constexpr char kSeededAuthPass[] = "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01";

bool isType(const util::Json& message, std::string_view type) {
  return message.value("type", "") == type;
}

class PopupBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }

  // The next call into the popup page named `name`, decoded: its data as JSON text, "(none)"
  // without data, or nothing when none came.
  static std::optional<std::string> waitForPopup(BridgeClient& host, const std::string& name) {
    const auto message = host.waitFor(
        [&name](const util::Json& m) {
          if (!isType(m, "popup.evaluate")) {
            return false;
          }
          const auto call = console::parsePopupScript(m.value("script", ""));
          return call && call->name == name;
        },
        kWait);
    if (!message) {
      return std::nullopt;
    }
    return console::parsePopupScript(message->value("script", ""))->json_text.value_or("(none)");
  }
};

TEST_F(PopupBridgeTest, thePopupUnlocksAndLoadsTheVaultByItself) {
  signIn();
  auto host = startHost();
  ASSERT_TRUE(host);

  // The popover's first appearance comes before its page has loaded: nothing happens.
  host->sendFrame({{"type", "popover.opened"}});
  host->sendPopupCommand("popupLoaded", std::nullopt);
  const auto login = waitForPopup(*host, "getMasterKey");
  ASSERT_TRUE(login.has_value());
  const auto login_data = util::parseJson(*login);
  ASSERT_TRUE(login_data.has_value());
  EXPECT_EQ((*login_data)["account"]["LOGINNAME"], "ada.lovelace@halden.example");
  EXPECT_EQ((*login_data)["profile"]["name"], "Ada Lovelace");
  EXPECT_FALSE(host->waitFor(
      [](const util::Json& m) {
        return isType(m, "popup.evaluate") &&
               m.value("script", "").find("pausePopup") != std::string::npos;
      },
      0ms))
      << "checkLogin before popupLoaded paused the popup";

  const util::Json check = {{"authpass", kSeededAuthPass}};
  host->sendPopupCommand("checkDerivedKey", check);
  EXPECT_EQ(waitForPopup(*host, "authPassValid"), util::dumpCompact(check));

  host->sendPopupCommand("setMasterKey", util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
  const auto resized = host->waitFor(
      [](const util::Json& m) {
        return isType(m, "popover.resize") && m.value("height", 0) == 600;
      },
      kWait);
  ASSERT_TRUE(resized.has_value());
  EXPECT_EQ((*resized)["width"], 400);
  EXPECT_EQ(waitForPopup(*host, "showPopupData"), R"({"masterKey":"mk","orgKey":"ok"})");

  host->sendPopupCommand("sync", std::nullopt);
  const auto list = waitForPopup(*host, "populateSecrets");
  ASSERT_TRUE(list.has_value());
  const auto secrets = util::parseJson(*list);
  ASSERT_TRUE(secrets.has_value());
  EXPECT_EQ((*secrets)["count"], 44);
  EXPECT_EQ((*secrets)["offSet"], 0);
  EXPECT_EQ((*secrets)["secrets"][0]["secretname"], "Adobe Creative Cloud");
  EXPECT_FALSE(secrets->contains("limit")) << "the popup's list has no limit";

  // Shown again, the popup is paused, then resumed without the keys.
  host->sendFrame({{"type", "popover.opened"}});
  EXPECT_EQ(waitForPopup(*host, "pausePopup"), "(none)");
  EXPECT_EQ(waitForPopup(*host, "resumePopup"), "(none)");
  EXPECT_EQ(host->closeAndWait(), 0);
}

TEST_F(PopupBridgeTest, beforeALoadTheListIsOnlyItsOffset) {
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPopupCommand("getSecrets", std::nullopt);
  EXPECT_EQ(waitForPopup(*host, "populateSecrets"), R"({"offSet":0})");
  host->sendPopupCommand("getSecrets", util::Json{{"offset", 3}, {"search", "x"}});
  EXPECT_EQ(waitForPopup(*host, "populateSecrets"), R"({"offSet":3})");
  EXPECT_EQ(host->closeAndWait(), 0);
}

TEST_F(PopupBridgeTest, theTabViewOpensOnceThenIsFocused) {
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPopupCommand("openTabView", std::nullopt);
  const auto opened = host->waitFor(
      [](const util::Json& m) {
        return isType(m, "request") && m.value("op", "") == "window.openTab";
      },
      kWait);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE((*opened)["url"].get<std::string>().ends_with("/KvTab.html")) << *opened;
  EXPECT_EQ((*opened)["active"], true);
  ASSERT_TRUE(
      host->waitFor([](const util::Json& m) { return isType(m, "popover.dismiss"); }, kWait));

  host->sendPopupCommand("openTabView", std::nullopt);
  const auto reload =
      host->waitFor([](const util::Json& m) { return isType(m, "page.reload"); }, kWait);
  ASSERT_TRUE(reload.has_value());
  ASSERT_TRUE(host->waitFor([](const util::Json& m) { return isType(m, "tab.activate"); }, kWait));
  ASSERT_TRUE(
      host->waitFor([](const util::Json& m) { return isType(m, "popover.dismiss"); }, kWait));
  EXPECT_EQ(host->closeAndWait(), 0);
  for (const auto& message : host->takeAll()) {
    EXPECT_FALSE(isType(message, "request") && message.value("op", "") == "window.openTab")
        << "a second view was opened: " << message;
  }
}

}  // namespace
