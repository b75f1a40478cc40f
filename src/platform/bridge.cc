#include "platform/bridge.h"

#include <string>

namespace platform {
Bridge::Bridge(FrameSink& sink, Log& log, std::size_t incoming_cap)
    : sink_(sink), log_(log), decoder_(incoming_cap) {}

void Bridge::sendHello(std::string_view version) {
  send(util::Json{{"type", "hello"}, {"protocol", kBridgeProtocol}, {"version", version}});
}

void Bridge::send(const util::Json& message) {
  for (const auto& frame : frameMessage(util::dumpCompact(message), next_chunk_id_)) {
    sink_.writeFrame(frame);
  }
  ++next_chunk_id_;
}

void Bridge::request(std::string_view op, util::Json fields,
                     std::function<void(const util::Json& result)> completion) {
  const std::uint64_t id = next_request_id_++;
  util::Json message = {{"type", "request"}, {"id", id}, {"op", op}};
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) {
      message[key] = std::move(value);
    }
  }
  pending_.emplace(id, std::move(completion));
  send(message);
}

void Bridge::receive(std::string_view bytes) {
  decoder_.feed(bytes, FrameDecoder::Callbacks{
                           .frame = [this](std::string&& body) { handleFrame(std::move(body)); },
                           .oversized =
                               [this](std::uint64_t length) {
                                 log_.line("bridge: dropped a frame of " + std::to_string(length) +
                                           " bytes, over the limit");
                               },
                       });
}

void Bridge::endOfInput() {
  if (decoder_.midFrame()) {
    log_.line("bridge: input ended inside a frame; dropped it");
  }
}

void Bridge::handleFrame(std::string&& body) {
  const auto parsed = util::readJson(body, kMaxIncomingFrameValues);
  if (!parsed) {
    switch (parsed.error()) {
      case util::JsonError::too_deep:
        log_.line("bridge: dropped a frame nested deeper than " +
                  std::to_string(util::kMaxJsonDepth) + " levels");
        break;
      case util::JsonError::too_many_values:
        log_.line("bridge: dropped a frame of more than " +
                  std::to_string(kMaxIncomingFrameValues) + " values");
        break;
      case util::JsonError::malformed:
        log_.line("bridge: dropped a frame that is not JSON");
        break;
    }
    return;
  }
  if (!parsed->is_object()) {
    log_.line("bridge: dropped a frame that is not a JSON object");
    return;
  }
  const auto type = parsed->find("type");
  if (type == parsed->end() || !type->is_string()) {
    log_.line("bridge: dropped a frame without a type");
    return;
  }
  const auto& type_name = type->get_ref<const std::string&>();
  if (type_name == "reply") {
    handleReply(*parsed);
    return;
  }
  if (listener_ == nullptr || !listener_->onBrowserFrame(type_name, *parsed)) {
    log_.line("bridge: dropped a frame of unknown type \"" + clippedForLog(type_name) + "\"");
  }
}

void Bridge::handleReply(const util::Json& frame) {
  const auto id = frame.find("id");
  if (id == frame.end() || !id->is_number_unsigned()) {
    log_.line("bridge: dropped a reply without a request id");
    return;
  }
  const auto pending = pending_.find(id->get<std::uint64_t>());
  if (pending == pending_.end()) {
    log_.line("bridge: dropped a reply to unknown request " +
              std::to_string(id->get<std::uint64_t>()));
    return;
  }
  auto completion = std::move(pending->second);
  pending_.erase(pending);
  const auto result = frame.find("result");
  completion(result == frame.end() ? util::Json() : *result);
}

}  // namespace platform
