#include "extension/api/reply_envelope.h"

#include <algorithm>

namespace extension {
namespace {

const util::Json* member(const util::Json& object, const char* key) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<ReplyEnvelope> parseEnvelope(const std::optional<std::string>& body) {
  if (!body) {
    return std::nullopt;
  }
  const auto root = util::parseJson(*body);
  if (!root) {
    return std::nullopt;
  }
  const util::Json* operation = member(*root, "operation");
  const util::Json* result = operation ? member(*operation, "result") : nullptr;
  if (result == nullptr || !result->is_object()) {
    return std::nullopt;
  }
  const util::Json* status = member(*result, "status");
  if (status != nullptr && status->is_string()) {
    const auto& text = status->get_ref<const std::string&>();
    if (const util::Json* details = member(*operation, "details");
        details && details->is_object()) {
      return ReplyEnvelope{*details, text == "success", *result};
    }
    if (const util::Json* details = member(*operation, "Details")) {
      if (details->is_object()) {
        return ReplyEnvelope{*details, text == "Success", *result};
      }
      if (details->is_array() && std::all_of(details->begin(), details->end(),
                                             [](const util::Json& e) { return e.is_object(); })) {
        return ReplyEnvelope{util::Json{{"data", *details}}, text == "Success", *result};
      }
    }
  }
  return ReplyEnvelope{std::nullopt, false, *result};
}

}  // namespace extension
