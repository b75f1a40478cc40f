#include "util/secure_wipe.h"

#include <string.h>

namespace util {

void wipe(std::string& text) {
  // The whole buffer: a string that shrank keeps its old characters past size(). Growing to
  // the capacity never reallocates.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe(std::optional<std::string>& text) {
  if (text) {
    wipe(*text);
  }
  text.reset();
}

void wipeStrings(Json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value) {
      wipeStrings(element);
    }
  }
}

}  // namespace util
