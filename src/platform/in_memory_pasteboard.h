#pragma once

#include <optional>
#include <string>

#include "platform/pasteboard.h"

namespace platform {

// A clipboard that only this program sees: for when there is no desktop to put the text on.
class InMemoryPasteboard final : public Pasteboard {
 public:
  ~InMemoryPasteboard() override;

  void copySecret(const std::string& text) override;
  std::optional<std::string> currentText() override;
  void clear() override;

 private:
  std::optional<std::string> text_;
};

}  // namespace platform
