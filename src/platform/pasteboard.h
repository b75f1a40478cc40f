#pragma once

#include <optional>
#include <string>

namespace platform {

// The desktop's clipboard as the extension uses it: it puts secrets there and takes them away
// again. Main-thread only; an implementation may serve other programs from a thread of its own.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Puts `text` on the clipboard, marked as a secret so that clipboard managers keep no
  // history of it.
  virtual void copySecret(const std::string& text) = 0;
  // The clipboard's text as far as this program knows it: what it put there, while it is
  // still there; nothing once another program (the user) has put something else there or the
  // clipboard was cleared.
  virtual std::optional<std::string> currentText() = 0;
  // Empties the clipboard, if it still holds what this program put there.
  virtual void clear() = 0;
};

}  // namespace platform
