#include "platform/in_memory_pasteboard.h"

#include "util/secure_wipe.h"

namespace platform {

InMemoryPasteboard::~InMemoryPasteboard() {
  util::wipe(text_);
}

void InMemoryPasteboard::copySecret(const std::string& text) {
  util::wipe(text_);
  text_ = text;
}

std::optional<std::string> InMemoryPasteboard::currentText() {
  return text_;
}

void InMemoryPasteboard::clear() {
  util::wipe(text_);
}

}  // namespace platform
