#include "extension/api/json_string.h"

#include <cmath>

namespace extension {
namespace {

bool hasOnlyFiniteNumbers(const util::Json& value) {
  if (value.is_number_float()) {
    return std::isfinite(value.get<double>());
  }
  if (value.is_structured()) {
    for (const auto& element : value) {
      if (!hasOnlyFiniteNumbers(element)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string jsonString(const util::Json& value, platform::Log& log) {
  if (!value.is_object() || !hasOnlyFiniteNumbers(value)) {
    return "";
  }
  try {
    return value.dump(-1, ' ', false, util::Json::error_handler_t::strict);
  } catch (const util::Json::exception& error) {
    log.line(std::string("error ") + error.what());
    return "";
  }
}

}  // namespace extension
