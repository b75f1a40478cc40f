// The bridge's framing from the browser's bytes: fed in any pieces, the decoder gives the same
// frames as fed at once, none over its cap. Inputs starting with 'C' also go the other way: a
// message longer than a frame is cut into chunks, decoded and joined as the browser joins them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/chunk_joiner.h"
#include "platform/frame_codec.h"
#include "util/check.h"
#include "util/json.h"

namespace {

constexpr std::size_t kCap = 4096;

std::vector<std::string> decodeInPieces(std::string_view bytes, std::string_view piece_sizes) {
  platform::FrameDecoder decoder(kCap);
  std::vector<std::string> frames;
  const platform::FrameDecoder::Callbacks callbacks{
      .frame = [&](std::string&& body) { frames.push_back(std::move(body)); },
      .oversized = [&](std::uint64_t length) { KEYRONA_CHECK(length > kCap); },
  };
  std::size_t next_size = 0;
  while (!bytes.empty()) {
    const std::size_t size =
        piece_sizes.empty()
            ? bytes.size()
            : 1 + static_cast<unsigned char>(piece_sizes[next_size++ % piece_sizes.size()]);
    const auto piece = bytes.substr(0, size);
    decoder.feed(piece, callbacks);
    bytes.remove_prefix(piece.size());
  }
  return frames;
}

void roundTripThroughChunks(std::string_view text) {
  // Long enough for several chunks, with the input's bytes (escaped) all through it.
  std::string padded(text);
  while (padded.size() <= platform::kMaxOutgoingFrameBytes + 1) {
    padded += padded.empty() ? std::string_view("x") : text;
  }
  const util::Json message = {{"type", "page.dispatch"}, {"text", padded}};
  const std::string message_text = util::dumpCompact(message);
  std::string stream;
  for (const auto& frame : platform::frameMessage(message_text, 7)) {
    stream += frame;
  }
  platform::FrameDecoder decoder(platform::kDefaultIncomingFrameCap);
  console::ChunkJoiner joiner;
  std::optional<util::Json> joined;
  decoder.feed(stream, {.frame =
                            [&](std::string&& body) {
                              KEYRONA_CHECK(body.size() <= platform::kMaxOutgoingFrameBytes);
                              auto frame = util::parseJson(body);
                              KEYRONA_CHECK(frame.has_value());
                              auto outcome = joiner.add(std::move(*frame));
                              KEYRONA_CHECK(!outcome.error);
                              if (outcome.message) {
                                joined = std::move(outcome.message);
                              }
                            },
                        .oversized = [](std::uint64_t) { KEYRONA_CHECK(false); }});
  KEYRONA_CHECK(joined.has_value());
  KEYRONA_CHECK(util::dumpCompact(*joined) == message_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == 'C') {
    roundTripThroughChunks(input.substr(1));
    return 0;
  }
  // The first 8 bytes choose the sizes of the pieces the rest arrives in.
  const auto piece_sizes = input.substr(0, 8);
  const auto bytes = input.substr(piece_sizes.size());
  const auto whole = decodeInPieces(bytes, {});
  KEYRONA_CHECK(decodeInPieces(bytes, piece_sizes) == whole);
  for (const auto& frame : whole) {
    KEYRONA_CHECK(frame.size() <= kCap);
  }
  return 0;
}
