#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// Appends compact JSON text to a string, for replies too large to build as a util::Json tree
// first. Strings are written byte for byte apart from escapes, so they must be valid UTF-8;
// every stored text reached the server through the JSON parser or the seed file.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view value);
  void number(int64_t value);
  void boolean(bool value);
  // Already serialised JSON text.
  void raw(std::string_view json);

 private:
  void beforeValue();

  std::string& out_;
  std::vector<bool> first_in_container_;
  bool after_key_ = false;
};

}  // namespace devserver
