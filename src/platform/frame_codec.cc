#include "platform/frame_codec.h"

#include <algorithm>
#include <cstring>

#include "util/check.h"
#include "util/json.h"

namespace platform {
namespace {

bool isUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string encodeFrame(std::string_view body) {
  KEYRONA_CHECK(body.size() <= UINT32_MAX);
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string frame(sizeof(length) + body.size(), '\0');
  std::memcpy(frame.data(), &length, sizeof(length));
  std::memcpy(frame.data() + sizeof(length), body.data(), body.size());
  return frame;
}

std::vector<std::string> frameMessage(std::string_view message_text, std::uint64_t chunk_id,
                                      std::size_t max_frame_bytes) {
  KEYRONA_CHECK(max_frame_bytes > kChunkEnvelopeBytes + 8);
  if (message_text.size() <= max_frame_bytes) {
    return {encodeFrame(message_text)};
  }
  // Compact JSON text holds no raw control characters, so escaping a slice of it as a JSON
  // string at most doubles it (only '"' and '\' grow).
  const std::size_t slice_bytes = (max_frame_bytes - kChunkEnvelopeBytes) / 2;
  std::vector<std::string_view> slices;
  std::size_t start = 0;
  while (start < message_text.size()) {
    std::size_t end = std::min(message_text.size(), start + slice_bytes);
    // Never split a UTF-8 sequence: each slice must be valid text on its own.
    while (end < message_text.size() && end > start && isUtf8Continuation(message_text[end])) {
      --end;
    }
    slices.push_back(message_text.substr(start, end - start));
    start = end;
  }
  std::vector<std::string> frames;
  frames.reserve(slices.size());
  for (std::size_t i = 0; i < slices.size(); ++i) {
    util::Json chunk = {{"type", "chunk"},
                        {"id", chunk_id},
                        {"index", i},
                        {"count", slices.size()},
                        {"data", slices[i]}};
    std::string body = util::dumpCompact(chunk);
    KEYRONA_CHECK(body.size() <= max_frame_bytes);
    frames.push_back(encodeFrame(body));
  }
  return frames;
}

void FrameDecoder::feed(std::string_view bytes, const Callbacks& callbacks) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::header: {
        const std::size_t take = std::min(bytes.size(), sizeof(header_) - header_filled_);
        std::memcpy(header_ + header_filled_, bytes.data(), take);
        header_filled_ += take;
        bytes.remove_prefix(take);
        if (header_filled_ < sizeof(header_)) {
          break;
        }
        header_filled_ = 0;
        std::uint32_t length = 0;
        std::memcpy(&length, header_, sizeof(length));
        remaining_ = length;
        if (length > cap_) {
          state_ = State::skipping;
          callbacks.oversized(length);
        } else if (length == 0) {
          callbacks.frame(std::string());
        } else {
          body_.clear();
          state_ = State::body;
        }
        break;
      }
      case State::body: {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), remaining_));
        body_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0) {
          state_ = State::header;
          std::string body = std::move(body_);
          body_ = std::string();
          callbacks.frame(std::move(body));
        }
        break;
      }
      case State::skipping: {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), remaining_));
        bytes.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0) {
          state_ = State::header;
        }
        break;
      }
    }
  }
}

bool FrameDecoder::midFrame() const {
  return state_ != State::header || header_filled_ > 0;
}

}  // namespace platform
