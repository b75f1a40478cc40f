// The bridge's framing. From the browser's bytes: fed in any pieces, the decoder gives the same
// frames as fed at once, none over its cap. To the browser: a message carrying the input, cut
// into chunk frames of a size the input chooses, is decoded and joined as the browser joins
// it, back to the same text.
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

void roundTripThroughChunks(std::string_view text, std::size_t max_frame_bytes) {
  const util::Json message = {{"type", "page.dispatch"}, {"text", text}};
  const std::string message_text = util::dumpCompact(message);
  std::string stream;
  for (const auto& frame : platform::frameMessage(message_text, 7, max_frame_bytes)) {
    stream += frame;
  }
  platform::FrameDecoder decoder(max_frame_bytes);
  console::ChunkJoiner joiner;
  std::optional<util::Json> joined;
  decoder.feed(stream, {.frame =
                            [&](std::string&& body) {
                              auto frame = util::parseJson(body);
                              KEYRONA_CHECK(frame.has_value());
                              auto outcome = joiner.add(std::move(*frame));
                              KEYRONA_CHECK(!outcome.error);
                              if (outcome.message) {
                                KEYRONA_CHECK(!joined);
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
  // The first 8 bytes choose the sizes of the pieces the rest arrives in.
  const auto piece_sizes = input.substr(0, 8);
  const auto bytes = input.substr(piece_sizes.size());
  const auto whole = decodeInPieces(bytes, {});
  KEYRONA_CHECK(decodeInPieces(bytes, piece_sizes) == whole);
  for (const auto& frame : whole) {
    KEYRONA_CHECK(frame.size() <= kCap);
  }
  const std::size_t max_frame_bytes =
      platform::kChunkEnvelopeBytes + 256 +
      (piece_sizes.empty() ? 0 : 16 * static_cast<unsigned char>(piece_sizes[0]));
  // A few dozen chunks are as telling as thousands, and far quicker.
  roundTripThroughChunks(bytes.substr(0, 512), max_frame_bytes);
  return 0;
}
