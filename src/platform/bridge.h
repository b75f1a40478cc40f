#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/frame_codec.h"
#include "platform/log.h"
#include "util/json.h"

namespace platform {

inline constexpr int kBridgeProtocol = 1;

// Most JSON values a frame from the browser may hold. Reading a frame takes time in proportion
// to its values (about a second per million under load on the development machine), and the
// main loop waits meanwhile; no message of a page or the popup holds more than a few hundred.
inline constexpr std::size_t kMaxIncomingFrameValues = 250'000;

// Where outgoing frames go (the browser's end of the pipe).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void writeFrame(std::string_view frame_bytes) = 0;
};

// Receives the browser's frames other than replies, on the main thread.
class BridgeListener {
 public:
  virtual ~BridgeListener() = default;
  // Returns false when `type` is not one the listener knows; the bridge logs and drops it.
  virtual bool onBrowserFrame(const std::string& type, const util::Json& frame) = 0;
};

// The host's end of the browser bridge, protocol 1 (docs/browser-bridge.md): frames in and
// out, chunking of long messages, and requests with their replies. Bad input is logged as one
// line and dropped; the bridge keeps serving the next frame. Main-thread only.
class Bridge {
 public:
  Bridge(FrameSink& sink, Log& log, std::size_t incoming_cap = kDefaultIncomingFrameCap);

  void setListener(BridgeListener* listener) { listener_ = listener; }

  void sendHello(std::string_view version);
  // Sends one message object (it carries its own "type"), split into chunks when long.
  void send(const util::Json& message);
  // Sends a "request" with a fresh id; `completion` gets the reply's "result" (null when the
  // reply has none). A request that is never answered never calls its completion.
  void request(std::string_view op, util::Json fields,
               std::function<void(const util::Json& result)> completion);

  // Bytes read from the browser, in order.
  void receive(std::string_view bytes);
  // The browser closed its end.
  void endOfInput();

  std::size_t pendingRequests() const { return pending_.size(); }

 private:
  void handleFrame(std::string&& body);
  void handleReply(const util::Json& frame);

  FrameSink& sink_;
  Log& log_;
  FrameDecoder decoder_;
  BridgeListener* listener_ = nullptr;
  std::uint64_t next_request_id_ = 1;
  std::uint64_t next_chunk_id_ = 1;
  std::unordered_map<std::uint64_t, std::function<void(const util::Json&)>> pending_;
};

}  // namespace platform
