#pragma once

#include <string>
#include <string_view>

#include "extension/core/payload.h"

namespace extension {

// Calls into the popup page: "KvPopup.handleNativeMessage(...)" with the payload as Base64 JSON.
class PopupMessenger {
 public:
  virtual ~PopupMessenger() = default;
  virtual void sendPopupMessage(std::string_view name, const Payload& data) = 0;
};

// The toolbar popover as the subsystems drive it: messages to the popup page, its size, its
// dismissal. One per process. Main-thread only.
class Popover : public PopupMessenger {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kLockedHeight = 400;
  static constexpr int kUnlockedHeight = 600;

  virtual void setPreferredSize(int width, int height) = 0;
  virtual void dismiss() = 0;
};

// The script that delivers `name` and `data` to the popup page.
std::string popupScript(std::string_view name, const Payload& data);

}  // namespace extension
