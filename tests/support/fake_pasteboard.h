#pragma once

#include <optional>
#include <string>

#include "platform/pasteboard.h"

namespace testing_support {

// A clipboard in memory that another program (the test) can also write to.
class FakePasteboard final : public platform::Pasteboard {
 public:
  void copySecret(const std::string& text) override {
    ours = text;
    text_on_board = text;
  }
  std::optional<std::string> currentText() override {
    return ours && text_on_board == ours ? ours : std::nullopt;
  }
  void clear() override {
    if (ours && text_on_board == ours) {
      text_on_board.reset();
    }
    ours.reset();
  }
  // Another program puts `text` on the clipboard.
  void otherProgramCopies(const std::string& text) { text_on_board = text; }

  std::optional<std::string> ours;
  std::optional<std::string> text_on_board;
};

}  // namespace testing_support
