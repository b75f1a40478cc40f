#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/json.h"

namespace store {

// A JSON value held by an attribute (a secret type's field list). A type of its own, so that a
// string literal given as a Value is text.
struct JsonValue {
  util::Json json;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

// One attribute value as the store hands it around by attribute name: absent (no value), an
// integer (Int64 and Int16 attributes), a flag, text, or JSON.
using Value = std::variant<std::monostate, std::int64_t, bool, std::string, JsonValue>;

// Attribute name to new value, for updates by attribute name.
using AttributeValues = std::vector<std::pair<std::string, Value>>;

// The values of one record, in the order of its entity's attributes.
using Row = std::vector<Value>;

}  // namespace store
