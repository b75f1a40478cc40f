#include "console/chunk_joiner.h"

namespace console {

ChunkJoiner::Outcome ChunkJoiner::add(util::Json frame) {
  if (!frame.is_object() || frame.value("type", "") != "chunk") {
    return {.message = std::move(frame), .error = std::nullopt};
  }
  const auto id = frame.find("id");
  const auto index = frame.find("index");
  const auto count = frame.find("count");
  const auto data = frame.find("data");
  if (id == frame.end() || !id->is_number_unsigned() || index == frame.end() ||
      !index->is_number_unsigned() || count == frame.end() || !count->is_number_unsigned() ||
      data == frame.end() || !data->is_string()) {
    return {.message = std::nullopt, .error = "malformed chunk frame"};
  }
  auto& partial = partial_[id->get<std::uint64_t>()];
  if (partial.next_index == 0) {
    partial.count = count->get<std::uint64_t>();
  }
  if (index->get<std::uint64_t>() != partial.next_index ||
      count->get<std::uint64_t>() != partial.count) {
    partial_.erase(id->get<std::uint64_t>());
    return {.message = std::nullopt, .error = "chunk out of order"};
  }
  partial.text += data->get_ref<const std::string&>();
  if (++partial.next_index < partial.count) {
    return {};
  }
  auto joined = util::parseJson(partial.text);
  partial_.erase(id->get<std::uint64_t>());
  if (!joined || !joined->is_object()) {
    return {.message = std::nullopt, .error = "joined chunks are not a JSON object"};
  }
  return {.message = std::move(*joined), .error = std::nullopt};
}

}  // namespace console
