#pragma once

#include <string_view>

#include "extension/payload.h"

namespace extension {

// Calls into the popup page: "KvPopup.handleNativeMessage(...)" with the payload as Base64 JSON.
class PopupMessenger {
 public:
  virtual ~PopupMessenger() = default;
  virtual void sendPopupMessage(std::string_view name, const Payload& data) = 0;
};

}  // namespace extension
