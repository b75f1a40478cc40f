#include "platform/frame_codec.h"

#include <gtest/gtest.h>

#include "console/chunk_joiner.h"
#include "util/json.h"

namespace platform {
namespace {

struct Collected {
  std::vector<std::string> frames;
  std::vector<std::uint64_t> oversized;
};

FrameDecoder::Callbacks collectInto(Collected& collected) {
  return {
      .frame = [&collected](std::string&& body) { collected.frames.push_back(body); },
      .oversized = [&collected](std::uint64_t length) { collected.oversized.push_back(length); }};
}

TEST(FrameDecoderTest, splitsSeveralFramesInOneReadAndJoinsFramesSplitAcrossReads) {
  const std::string stream = encodeFrame(R"({"a":1})") + encodeFrame("") + encodeFrame("[2]");
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
    Collected collected;
    FrameDecoder decoder;
    for (std::size_t i = 0; i < stream.size(); i += piece) {
      decoder.feed(std::string_view(stream).substr(i, piece), collectInto(collected));
    }
    EXPECT_EQ(collected.frames, (std::vector<std::string>{R"({"a":1})", "", "[2]"}))
        << "read size " << piece;
    EXPECT_FALSE(decoder.midFrame());
  }
}

TEST(FrameDecoderTest, skipsAFrameOverTheCapAndServesTheNextOne) {
  Collected collected;
  FrameDecoder decoder(8);
  const std::string stream = encodeFrame("123456789") + encodeFrame("12345678");
  decoder.feed(stream.substr(0, 7), collectInto(collected));
  decoder.feed(stream.substr(7), collectInto(collected));
  EXPECT_EQ(collected.oversized, std::vector<std::uint64_t>{9});
  EXPECT_EQ(collected.frames, std::vector<std::string>{"12345678"});
}

TEST(FrameDecoderTest, reportsInputThatEndsInsideAFrame) {
  const std::string frame = encodeFrame("abcdef");
  for (const std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{7}}) {
    Collected collected;
    FrameDecoder decoder;
    decoder.feed(frame.substr(0, cut), collectInto(collected));
    EXPECT_TRUE(decoder.midFrame()) << cut;
    EXPECT_TRUE(collected.frames.empty());
  }
}

TEST(FrameMessageTest, aMessageThatFitsIsOneFrame) {
  const std::string text(kMaxOutgoingFrameBytes, 'x');
  const auto frames = frameMessage(text, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].substr(4), text);
}

// A 3 MiB message full of characters that grow when escaped and of multi-byte UTF-8 comes back
// whole from the chunks, and no chunk frame exceeds 1 MiB.
TEST(FrameMessageTest, chunksALongMessageThatTheClientJoinsBackWhole) {
  std::string value;
  while (value.size() < 3 * 1024 * 1024) {
    value += "quote\" backslash\\ Ärzte 日本 😀 line\n";
  }
  const util::Json message = {
      {"type", "page.dispatch"}, {"page", "p"}, {"name", "big"}, {"userInfo", {{"text", value}}}};
  const auto frames = frameMessage(util::dumpCompact(message), 42);
  ASSERT_GT(frames.size(), 3u);

  console::ChunkJoiner joiner;
  std::optional<util::Json> joined;
  for (const auto& frame : frames) {
    ASSERT_LE(frame.size() - 4, kMaxOutgoingFrameBytes);
    const auto chunk = util::parseJson(std::string_view(frame).substr(4));
    ASSERT_TRUE(chunk.has_value()) << "each chunk is valid JSON on its own";
    EXPECT_EQ((*chunk)["id"], 42);
    auto outcome = joiner.add(*chunk);
    ASSERT_FALSE(outcome.error.has_value()) << *outcome.error;
    if (outcome.message) {
      joined = std::move(outcome.message);
    }
  }
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, message);
}

}  // namespace
}  // namespace platform
