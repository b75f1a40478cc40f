// Input a hostile page or browser side could send, through the real keyrona-extension: it is
// refused or served without stopping the host, holding its loop or forging its log.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "console/bridge_client.h"
#include "platform/frame_codec.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;

using HostileInputBridgeTest = testing_support::ExtensionOverBridge;

// `depth` arrays (or objects under key "a") around a zero.
std::string nested(std::size_t depth, char open) {
  const std::string opening = open == '[' ? "[" : R"({"a":)";
  const std::string closing = open == '[' ? "]" : "}";
  std::string text;
  text.reserve(depth * (opening.size() + closing.size()) + 1);
  for (std::size_t i = 0; i < depth; ++i) {
    text += opening;
  }
  text += '0';
  for (std::size_t i = 0; i < depth; ++i) {
    text += closing;
  }
  return text;
}

// The host still answers a page, in order after whatever came before.
void expectStillServing(console::BridgeClient& host, int n) {
  host.sendPageMessage("changeSSFrameSize", util::Json{{"n", n}});
  const auto reply = host.waitForDispatch("changeSSFrameSize", kWait);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["userInfo"]["n"], n);
}

// Copying or freeing JSON nested this deep took the whole stack: the host died of SIGSEGV. A
// frame of very many values is not deep but would hold the loop for seconds.
TEST_F(HostileInputBridgeTest, framesTooDeepOrOfTooManyValuesAreLoggedAndDropped) {
  auto host = startHost();
  constexpr std::size_t kDepth = 100'000;
  std::string many_values = "[0";
  for (int i = 0; i < 300'000; ++i) {
    many_values += ",0";
  }
  many_values += "]";
  const std::string too_deep = "bridge: dropped a frame nested deeper than 256 levels";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"page.message","page":"p","tab":"t","name":"changeFrameSize","userInfo":{"x":)" +
           nested(kDepth, '[') + "}}",
       too_deep},
      {R"({"type":"page.message","page":"p","tab":"t","name":"changeFrameSize","userInfo":)" +
           nested(kDepth, '{') + "}",
       too_deep},
      {R"({"type":"popup.message","handler":"popup","body":{"message":"x","data":)" +
           nested(kDepth, '[') + "}}",
       too_deep},
      {R"({"type":"popup.message","handler":"print","body":)" + nested(kDepth, '{') + "}",
       too_deep},
      {R"({"type":"page.message","page":"p","tab":"t","name":"changeFrameSize","userInfo":{"x":)" +
           many_values + "}}",
       "bridge: dropped a frame of more than 250000 values"},
  };
  int n = 0;
  for (const auto& [frame, logged] : cases) {
    ASSERT_TRUE(host->sendRaw(platform::encodeFrame(frame)));
    expectStillServing(*host, n++);
    EXPECT_TRUE(host->waitForLogLine(logged, kWait)) << logged;
  }
  EXPECT_EQ(host->closeAndWait(), 0);
  const auto log = host->logLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), too_deep), 4);
  for (const auto& message : host->takeAll()) {
    EXPECT_NE(message.value("name", ""), "changeFrameSizeFromBG");
  }
}

// Nesting up to the limit is ordinary JSON and is served.
TEST_F(HostileInputBridgeTest, nestingUpToTheLimitIsServed) {
  auto host = startHost();
  // The frame object and userInfo are two of the 256 levels.
  const auto frame = R"({"type":"page.message","page":")" + host->currentPage() + R"(","tab":")" +
                     host->currentTab() + R"(","name":"resizeContextMenu","userInfo":{"x":)" +
                     nested(254, '[') + "}}";
  ASSERT_TRUE(host->sendRaw(platform::encodeFrame(frame)));
  const auto relayed = host->waitForDispatch("resizeContextMenu", kWait);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ(util::dumpCompact((*relayed)["userInfo"]), R"({"x":)" + nested(254, '[') + "}");
  EXPECT_EQ(host->closeAndWait(), 0);
}

// An object of 100,000 distinct keys held the host's loop for seconds (minutes under the
// sanitizers) while its keys were placed in order one by one. It is relayed whole, its keys in
// the page's order, and the next message is served at once.
TEST_F(HostileInputBridgeTest, anObjectOfManyKeysIsRelayedWholeInItsOrder) {
  auto host = startHost();
  util::Json payload = util::Json::object();
  std::string text = "{";
  constexpr int kKeys = 100'000;
  for (int i = kKeys - 1; i >= 0; --i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 0 ? "," : "}");
  }
  const auto frame = R"({"type":"page.message","page":")" + host->currentPage() + R"(","tab":")" +
                     host->currentTab() + R"(","name":"resizeContextMenu","userInfo":)" + text +
                     "}";
  ASSERT_TRUE(host->sendRaw(platform::encodeFrame(frame)));
  const auto relayed = host->waitForDispatch("resizeContextMenu", kWait);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ(util::dumpCompact((*relayed)["userInfo"]), text);
  expectStillServing(*host, 1);
  EXPECT_EQ(host->closeAndWait(), 0);
}

// A page chooses its message names; none of its text may start a log line of its own or fill
// the log.
TEST_F(HostileInputBridgeTest, pageChosenNamesCannotForgeOrFloodLogLines) {
  auto host = startHost();
  const std::string forged = "All APIs called!";
  host->sendPageMessage("noSuchMessage\n" + forged, util::Json::object());
  host->sendPopupCommand("noSuchCommand\r\n" + forged, util::Json::object());
  host->sendPopupPrint("printed\n" + forged);
  host->sendPageMessage(std::string(5 * 1024 * 1024, 'n'), std::nullopt);
  expectStillServing(*host, 0);
  EXPECT_EQ(host->closeAndWait(), 0);
  const auto log = host->logLines();
  for (const auto& line : log) {
    EXPECT_FALSE(line.starts_with(forged)) << line;
    EXPECT_LE(line.size(), 4096u);
  }
  for (const auto* expected :
       {"Message from tab : noSuchMessage\\nAll APIs called!",
        "noSuchCommand\\r\\nAll APIs called!", "printed\\nAll APIs called!"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << expected;
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "Message from tab : " + std::string(64, 'n') + "..."),
            log.end());
}

// Core dumps and debuggers could read the vault's keys out of the running host.
TEST_F(HostileInputBridgeTest, theHostRefusesCoreDumpsAndTracing) {
  auto host = startHost();
  ASSERT_TRUE(host->waitFor([](const util::Json&) { return true; }, kWait).has_value());
  const auto proc = "/proc/" + std::to_string(host->hostPid());
  std::ifstream limits(proc + "/limits");
  std::string line;
  bool seen = false;
  while (std::getline(limits, line)) {
    if (line.starts_with("Max core file size")) {
      seen = true;
      EXPECT_NE(line.find(" 0                    0 "), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(seen);
  // A process that is not dumpable has its /proc files owned by root; only a test that does
  // not run as root can tell.
  if (::geteuid() != 0) {
    struct stat status {};
    ASSERT_EQ(::stat((proc + "/status").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
  }
  EXPECT_EQ(host->closeAndWait(), 0);
}

}  // namespace
