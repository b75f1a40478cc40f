#pragma once

#include <string_view>
#include <variant>

#include "extension/core/payload.h"
#include "extension/core/popover.h"
#include "platform/browser.h"

namespace extension {

// Who asked for an operation: a page, or the popup. Operations that answer either take one, so
// each answer is written once. Copies are cheap; a completion keeps its own copy.
class Requester {
 public:
  static Requester forPage(platform::Page page) { return Requester(std::move(page)); }
  static Requester forPopup(PopupMessenger& popup) { return Requester(&popup); }

  // Sends `name`; without a payload when `payload` is absent.
  void send(std::string_view name, const Payload& payload = std::nullopt) const;

  // The page that asked; null for the popup.
  const platform::Page* page() const { return std::get_if<platform::Page>(&target_); }
  bool isPopup() const { return std::holds_alternative<PopupMessenger*>(target_); }

 private:
  explicit Requester(platform::Page page) : target_(std::move(page)) {}
  explicit Requester(PopupMessenger* popup) : target_(popup) {}

  std::variant<platform::Page, PopupMessenger*> target_;
};

}  // namespace extension
