#include "devserver/json_writer.h"

#include "util/check.h"
#include "util/json.h"

namespace devserver {

void JsonWriter::beforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_in_container_.empty()) {
    if (!first_in_container_.back()) {
      out_ += ',';
    }
    first_in_container_.back() = false;
  }
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  first_in_container_.push_back(true);
}

void JsonWriter::endObject() {
  KEYRONA_CHECK(!first_in_container_.empty() && !after_key_);
  first_in_container_.pop_back();
  out_ += '}';
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  first_in_container_.push_back(true);
}

void JsonWriter::endArray() {
  KEYRONA_CHECK(!first_in_container_.empty() && !after_key_);
  first_in_container_.pop_back();
  out_ += ']';
}

void JsonWriter::key(std::string_view name) {
  KEYRONA_CHECK(!after_key_);
  beforeValue();
  util::appendJsonString(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view value) {
  beforeValue();
  util::appendJsonString(out_, value);
}

void JsonWriter::number(int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_ += json;
}

}  // namespace devserver
