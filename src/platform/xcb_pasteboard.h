#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/pasteboard.h"

namespace platform {

// The CLIPBOARD selection of an X display, owned by a small unmapped window of this program.
// A thread of its own answers the other programs' requests, so the main thread never waits
// for them: the text as UTF8_STRING, text/plain;charset=utf-8, TEXT and, when it is plain
// ASCII, STRING; TARGETS and TIMESTAMP; and x-kde-passwordManagerHint = "secret", by which
// clipboard managers know to keep no history of it.
//
// The text goes to a requestor in one property, never in INCR pieces: a password is small. A
// text larger than the display takes in one request (16 MB on a usual server) is not copied;
// the clipboard is given up instead and that is logged once.
//
// Ownership is taken and given up with the server's time of the request (from a zero-length
// property append), so that giving it up never clears a text another program put there since.
class XcbPasteboard final : public Pasteboard {
 public:
  // Nothing when `display` (an X display name; nullptr: $DISPLAY) does not connect.
  static std::unique_ptr<XcbPasteboard> connect(Log& log, const char* display);
  ~XcbPasteboard() override;
  XcbPasteboard(const XcbPasteboard&) = delete;
  XcbPasteboard& operator=(const XcbPasteboard&) = delete;

  // Returns once the display has made this program the clipboard's owner (or refused).
  void copySecret(const std::string& text) override;
  std::optional<std::string> currentText() override;
  // Returns once the display has processed the clearing.
  void clear() override;

 private:
  struct Impl;
  explicit XcbPasteboard(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
