#include "extension/core/payload.h"

#include <limits>

namespace extension {
namespace {

const util::Json* find(const Payload& payload, std::string_view key) {
  if (!payload || !payload->is_object()) {
    return nullptr;
  }
  const auto found = payload->find(key);
  return found == payload->end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> readString(const Payload& payload, std::string_view key) {
  const auto* value = find(payload, key);
  if (value == nullptr || !value->is_string()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::int64_t> readInteger(const Payload& payload, std::string_view key) {
  const auto* value = find(payload, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) {
    return value->get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<bool> readBool(const Payload& payload, std::string_view key) {
  const auto* value = find(payload, key);
  if (value == nullptr || !value->is_boolean()) {
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<util::Json> readObject(const Payload& payload, std::string_view key) {
  const auto* value = find(payload, key);
  if (value == nullptr || !value->is_object()) {
    return std::nullopt;
  }
  return *value;
}

std::optional<util::Json> readAny(const Payload& payload, std::string_view key) {
  const auto* value = find(payload, key);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  return *value;
}

}  // namespace extension
