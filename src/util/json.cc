#include "util/json.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace util {
namespace {

// Builds a Json from the parser's events, like nlohmann's own builder, with two differences:
// it stops at the first array or object past kMaxJsonDepth, and it finds a repeated key of a
// large object through a hash index instead of a scan of the object's keys (Json's objects
// are vectors that keep the order, so placing n keys one by one took n²/2 comparisons).
class BoundedJsonBuilder {
 public:
  BoundedJsonBuilder(Json& root, std::size_t max_values) : root_(root), max_values_(max_values) {}

  std::optional<JsonError> refusal() const { return refusal_; }

  bool null() { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Json(value)) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return place(Json(value)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)) != nullptr; }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return place(Json(value)) != nullptr;
  }
  bool string(Json::string_t& value) { return place(Json(std::move(value))) != nullptr; }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    OpenContainer& object = open_.back();
    auto& entries = *object.value->get_ptr<Json::object_t*>();
    if (const auto existing = object.find(name)) {
      next_value_ = &entries.begin()[*existing].second;
      return true;
    }
    object.remember(name, entries.size());
    entries.emplace_back(std::move(name), nullptr);
    next_value_ = &entries.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Below this many keys a scan is as quick as the index and needs no memory.
  static constexpr std::size_t kIndexedFrom = 32;

  struct OpenContainer {
    Json* value;
    std::unordered_map<std::string, std::size_t> index_of_key;

    std::optional<std::size_t> find(const std::string& name) const {
      const auto& entries = *value->get_ptr<const Json::object_t*>();
      if (entries.size() < kIndexedFrom) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (entries.begin()[i].first == name) {
            return i;
          }
        }
        return std::nullopt;
      }
      const auto found = index_of_key.find(name);
      return found == index_of_key.end() ? std::nullopt : std::optional(found->second);
    }

    void remember(const std::string& name, std::size_t position) {
      if (position + 1 < kIndexedFrom) {
        return;
      }
      if (index_of_key.empty()) {
        const auto& entries = *value->get_ptr<const Json::object_t*>();
        for (std::size_t i = 0; i < entries.size(); ++i) {
          index_of_key.emplace(entries.begin()[i].first, i);
        }
      }
      index_of_key.emplace(name, position);
    }
  };

  // Puts `value` where the text has it: the root, the next element of the open array, or the
  // value of the key just read.
  Json* place(Json&& value) {
    if (++values_ > max_values_) {
      refusal_ = JsonError::too_many_values;
      return nullptr;
    }
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      auto& elements = *container.get_ptr<Json::array_t*>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *next_value_ = std::move(value);
    return next_value_;
  }

  bool open(Json&& container) {
    if (open_.size() == kMaxJsonDepth) {
      refusal_ = JsonError::too_deep;
      return false;
    }
    // Elements of the containers below stay where they are while this one is open: nothing is
    // added to them until it closes.
    Json* placed = place(std::move(container));
    if (placed == nullptr) {
      return false;
    }
    open_.push_back({.value = placed, .index_of_key = {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  const std::size_t max_values_;
  std::size_t values_ = 0;
  std::vector<OpenContainer> open_;
  Json* next_value_ = nullptr;
  std::optional<JsonError> refusal_;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string dumpCompact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json, JsonError> readJson(std::string_view text, std::size_t max_values) {
  Json root;
  BoundedJsonBuilder builder(root, max_values);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception&) {
    // Only allocation can throw here: with a SAX reader the parser reports errors by calling
    // parse_error, never by throwing.
    parsed = false;
  }
  // A Json converts from an enum, so the failures are spelt out.
  if (const auto refusal = builder.refusal()) {
    return Result<Json, JsonError>::failure(*refusal);
  }
  if (!parsed) {
    return Result<Json, JsonError>::failure(JsonError::malformed);
  }
  return root;
}

std::optional<Json> parseJson(std::string_view text) {
  auto parsed = readJson(text);
  if (!parsed) {
    return std::nullopt;
  }
  return std::move(parsed).value();
}

}  // namespace util
