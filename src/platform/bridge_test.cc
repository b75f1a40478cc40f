#include "platform/bridge.h"

#include <gtest/gtest.h>

#include "support/recording_log.h"

namespace platform {
namespace {

using testing_support::RecordingLog;

class RecordingSink final : public FrameSink {
 public:
  void writeFrame(std::string_view frame_bytes) override {
    const auto body = frame_bytes.substr(4);
    frames.push_back(*util::parseJson(body));
  }
  std::vector<util::Json> frames;
};

class RecordingListener final : public BridgeListener {
 public:
  bool onBrowserFrame(const std::string& type, const util::Json& frame) override {
    if (type != "page.message") {
      return false;
    }
    received.push_back(frame);
    return true;
  }
  std::vector<util::Json> received;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() { bridge_.setListener(&listener_); }

  void receiveFrame(std::string_view body) { bridge_.receive(encodeFrame(body)); }

  RecordingSink sink_;
  RecordingLog log_;
  RecordingListener listener_;
  Bridge bridge_{sink_, log_, 1024};
};

// Each bad frame costs one log line and nothing else: the good frame after it still arrives.
TEST_F(BridgeTest, logsAndDropsBadFramesAndKeepsServing) {
  const std::string good = R"({"type":"page.message","page":"p","tab":"t","name":"n"})";
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "not JSON"},
      {R"({"type":"page.message")", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"("text")", "not a JSON object"},
      {R"({"page":"p"})", "without a type"},
      {R"({"type":7})", "without a type"},
      {R"({"type":"tab.unknown"})", "unknown type \"tab.unknown\""},
      {R"({"type":"reply","id":99,"result":1})", "reply to unknown request 99"},
      {R"({"type":"reply","result":1})", "reply without a request id"},
      {std::string(1025, ' '), "over the limit"},
  };
  for (const auto& [bad, expected_log] : cases) {
    log_.lines.clear();
    listener_.received.clear();
    receiveFrame(bad);
    receiveFrame(good);
    ASSERT_EQ(log_.lines.size(), 1u) << bad;
    EXPECT_NE(log_.lines[0].find(expected_log), std::string::npos) << log_.lines[0];
    EXPECT_EQ(listener_.received.size(), 1u) << bad;
  }
}

TEST_F(BridgeTest, repliesCompleteTheirRequestsOnce) {
  std::vector<util::Json> results;
  bridge_.request("tab.window", {{"tab", "t1"}},
                  [&](const util::Json& r) { results.push_back(r); });
  bridge_.request("app.activeWindow", {}, [&](const util::Json& r) { results.push_back(r); });
  ASSERT_EQ(sink_.frames.size(), 2u);
  EXPECT_EQ(util::dumpCompact(sink_.frames[0]),
            R"({"type":"request","id":1,"op":"tab.window","tab":"t1"})");
  EXPECT_EQ(util::dumpCompact(sink_.frames[1]),
            R"({"type":"request","id":2,"op":"app.activeWindow"})");

  receiveFrame(R"({"type":"reply","id":2})");
  receiveFrame(R"({"type":"reply","id":1,"result":"w1"})");
  receiveFrame(R"({"type":"reply","id":1,"result":"again"})");
  EXPECT_EQ(results, (std::vector<util::Json>{util::Json(), "w1"}));
  EXPECT_EQ(bridge_.pendingRequests(), 0u);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"bridge: dropped a reply to unknown request 1"});
}

TEST_F(BridgeTest, helloNamesTheProtocol) {
  bridge_.sendHello("1.2.3");
  EXPECT_EQ(util::dumpCompact(sink_.frames.at(0)),
            R"({"type":"hello","protocol":1,"version":"1.2.3"})");
}

TEST_F(BridgeTest, endOfInputInsideAFrameIsLogged) {
  bridge_.receive(encodeFrame("{}").substr(0, 5));
  bridge_.endOfInput();
  EXPECT_EQ(log_.lines, std::vector<std::string>{"bridge: input ended inside a frame; dropped it"});
}

}  // namespace
}  // namespace platform
