#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace console {

// A call into the popup page, as the host writes it in a "popup.evaluate" script.
struct PopupCall {
  std::string name;
  // The decoded JSON text of the second argument; absent when there is none.
  std::optional<std::string> json_text;
};

// Reads "KvPopup.handleNativeMessage('NAME')" or "...('NAME','BASE64')"; nothing for any other
// script.
std::optional<PopupCall> parsePopupScript(std::string_view script);

enum class Payloads { folded, full };

// One readable line for a message from the host; folded payloads shorten lists and long
// strings for reading (foldedText).
std::string describeHostMessage(const util::Json& message, Payloads payloads = Payloads::full);

}  // namespace console
