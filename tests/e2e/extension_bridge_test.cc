// Runs the real keyrona-extension through the console's bridge client, as the browser would.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "console/bridge_client.h"
#include "platform/frame_codec.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
// Generous: under the sanitizers a 3 MiB relay takes seconds on a busy two-core machine.
constexpr auto kWait = 30s;

// The host with nothing signed in and no server, its directories the test's own.
using ExtensionBridgeTest = testing_support::ExtensionOverBridge;

bool isType(const util::Json& message, std::string_view type) {
  return message.value("type", "") == type;
}

TEST_F(ExtensionBridgeTest, greetsThenRelaysAndExitsCleanlyAtEndOfInput) {
  // As Chromium starts it for our extension: the origin is checked, then served.
  auto host = startHost({"chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"});
  const auto hello = host->waitFor([](const util::Json&) { return true; }, kWait);
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(util::dumpCompact(*hello), R"({"type":"hello","protocol":1,"version":"0.1.0"})");

  host->sendPageMessage("changeFrameSize", util::Json{{"height", 80}});
  const auto relayed = host->waitForDispatch("changeFrameSizeFromBG", kWait);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ(util::dumpCompact(*relayed),
            R"({"type":"page.dispatch","page":")" + host->currentPage() +
                R"(","name":"changeFrameSizeFromBG","userInfo":{"height":80}})");
  EXPECT_EQ(host->closeAndWait(), 0);
}

TEST_F(ExtensionBridgeTest, anUnknownNameIsLoggedAndGetsNoAnswer) {
  auto host = startHost();
  host->sendPageMessage("noSuchMessage", util::Json{{"x", 1}});
  host->sendPageMessage("showSubMenu", std::nullopt);  // answered after anything for the first
  const auto relayed = host->waitForDispatch("showSubMenu", kWait);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_FALSE(relayed->contains("userInfo"));
  EXPECT_EQ(host->closeAndWait(), 0);
  for (const auto& message : host->takeAll()) {
    EXPECT_FALSE(isType(message, "page.dispatch")) << util::dumpCompact(message);
  }
  const auto log = host->logLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Message from tab : noSuchMessage"), log.end());
}

TEST_F(ExtensionBridgeTest, aThreeMebibyteRelayArrivesWholeThroughChunks) {
  auto host = startHost();
  std::string text;
  while (text.size() < 3 * 1024 * 1024) {
    text += "\"quoted\" \\ Ärzte 😀\n";
  }
  const util::Json payload = {{"blob", text}};
  host->sendPageMessage("resizeContextMenu", payload);
  const auto relayed = host->waitForDispatch("resizeContextMenu", kWait);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ((*relayed)["userInfo"], payload);
  EXPECT_EQ(host->closeAndWait(), 0);
}

// Every kind of bad input is logged once and dropped; the message after it is still answered.
TEST_F(ExtensionBridgeTest, badInputIsLoggedAndDroppedWhileTheHostKeepsServing) {
  auto host = startHost({"--max-incoming-frame=4096"});
  const std::pair<std::string, std::string> cases[] = {
      {platform::encodeFrame("not json"), "not JSON"},
      {platform::encodeFrame("[1]"), "not a JSON object"},
      {platform::encodeFrame(R"({"page":"p"})"), "without a type"},
      {platform::encodeFrame(R"({"type":"bogus"})"), "unknown type \"bogus\""},
      {platform::encodeFrame(R"({"type":"page.message","tab":"t","name":"x"})"),
       "page.message without page, tab or name"},
      // An empty name is a name the router does not know, not a malformed frame.
      {platform::encodeFrame(R"({"type":"page.message","page":"p","tab":"t","name":""})"),
       "Message from tab : "},
      {platform::encodeFrame(R"({"type":"reply","id":12345,"result":null})"),
       "reply to unknown request 12345"},
      {platform::encodeFrame(
           R"({"type":"page.message","page":"p","tab":"t","name":"showSubMenu","userInfo":")" +
           std::string(5000, 'x') + "\"}"),
       "over the limit"},
  };
  int answered = 0;
  for (const auto& [bytes, log_text] : cases) {
    ASSERT_TRUE(host->sendRaw(bytes));
    host->sendPageMessage("changeSSFrameSize", util::Json{{"n", answered}});
    const auto reply = host->waitForDispatch("changeSSFrameSize", kWait);
    ASSERT_TRUE(reply.has_value()) << log_text;
    EXPECT_EQ((*reply)["userInfo"]["n"], answered);
    EXPECT_TRUE(host->waitForLogLine(log_text, kWait)) << log_text;
    ++answered;
  }
  EXPECT_FALSE(host->waitForDispatch("showSubMenu", 0ms).has_value());
  EXPECT_EQ(host->closeAndWait(), 0);
}

TEST_F(ExtensionBridgeTest, inputEndingInsideAFrameIsLoggedAndTheHostStillExitsZero) {
  auto host = startHost();
  host->sendRaw(platform::encodeFrame(R"({"type":"toolbar.clicked","window":"w"})").substr(0, 9));
  EXPECT_EQ(host->closeAndWait(), 0);
  const auto log = host->logLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "bridge: input ended inside a frame; dropped it"),
            log.end());
}

TEST_F(ExtensionBridgeTest, aLockedContextMenuAsksTheBrowserForTheWindowAndShowsThePopover) {
  auto host = startHost();
  host->sendFrame({{"type", "contextMenu.command"},
                   {"page", host->currentPage()},
                   {"tab", host->currentTab()},
                   {"command", "fill"}});
  const auto request =
      host->waitFor([](const util::Json& m) { return isType(m, "request"); }, kWait);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ((*request)["op"], "tab.window");
  const auto show =
      host->waitFor([](const util::Json& m) { return isType(m, "popover.show"); }, kWait);
  ASSERT_TRUE(show.has_value());
  EXPECT_EQ((*show)["window"], "window-1");
  EXPECT_EQ(host->closeAndWait(), 0);
}

// The console program itself, run on a script as a developer would.
TEST(ConsoleProgramTest, runsAScriptAndPrintsEachMessageAsOneLine) {
  const std::string script = testing::TempDir() + "/console-script.txt";
  std::ofstream(script) << "# relay and a locked list\n"
                           "page changeFrameSize {\"height\": 5}\n"
                           "page zIconClicked {\"domain\": \"example.com\"}\n"
                           "wait show_secrets_list_for_frame\n";
  const std::string command = std::string(KEYRONA_CONSOLE_PATH) + " --host " +
                              KEYRONA_EXTENSION_PATH + " --script " + script + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const auto got = std::fread(buffer, 1, sizeof(buffer), pipe)) {
    output.append(buffer, got);
  }
  EXPECT_EQ(::pclose(pipe), 0) << output;
  for (const auto expected : {"-> page-3 changeFrameSize {\"height\":5}\n",
                              "<- page-3 changeFrameSizeFromBG {\"height\":5}\n",
                              "<- page-3 show_secrets_list_for_frame {\"isLoggedIn\":false}\n",
                              "-- host exited with status 0\n"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\nin:\n" << output;
  }
}

}  // namespace
