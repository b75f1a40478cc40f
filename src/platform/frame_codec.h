#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Native-messaging framing: a 32-bit length in native byte order, then that many bytes of
// UTF-8 JSON. The browser closes the port on a host frame over 1 MiB, so longer messages
// travel as "chunk" frames (docs/browser-bridge.md).
inline constexpr std::size_t kMaxOutgoingFrameBytes = 1024 * 1024;
inline constexpr std::size_t kDefaultIncomingFrameCap = 64 * 1024 * 1024;

// Length prefix followed by `body`.
std::string encodeFrame(std::string_view body);

// Room a chunk frame needs around its slice of the message.
inline constexpr std::size_t kChunkEnvelopeBytes = 256;

// The frames that carry `message_text` (compact JSON of one message): the message itself when
// it fits in one frame, otherwise "chunk" frames with `chunk_id`, each at most
// `max_frame_bytes` (above kChunkEnvelopeBytes; smaller than 1 MiB only in tests and fuzzing).
std::vector<std::string> frameMessage(std::string_view message_text, std::uint64_t chunk_id,
                                      std::size_t max_frame_bytes = kMaxOutgoingFrameBytes);

// Incremental reader of frames from a byte stream. Frames longer than `cap` are skipped as
// their bytes arrive, without being buffered.
class FrameDecoder {
 public:
  struct Callbacks {
    std::function<void(std::string&& body)> frame;
    std::function<void(std::uint64_t declared_length)> oversized;
  };

  explicit FrameDecoder(std::size_t cap = kDefaultIncomingFrameCap) : cap_(cap) {}

  void feed(std::string_view bytes, const Callbacks& callbacks);

  // True when the bytes fed so far end inside a frame (its header or its body).
  bool midFrame() const;

 private:
  enum class State { header, body, skipping };

  std::size_t cap_;
  State state_ = State::header;
  unsigned char header_[4] = {};
  std::size_t header_filled_ = 0;
  std::uint64_t remaining_ = 0;
  std::string body_;
};

}  // namespace platform
