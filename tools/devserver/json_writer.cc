#include "devserver/json_writer.h"

#include "util/check.h"

namespace devserver {

void appendJsonString(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20) {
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
  appendJsonString(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view value) {
  beforeValue();
  appendJsonString(out_, value);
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
