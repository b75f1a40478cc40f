#include "extension/core/browser_events.h"

namespace extension {
namespace {

enum class EmptyText { refused, accepted };

const std::string* stringField(const util::Json& frame, std::string_view key,
                               EmptyText empty = EmptyText::refused) {
  const auto found = frame.find(key);
  if (found == frame.end() || !found->is_string() ||
      (empty == EmptyText::refused && found->get_ref<const std::string&>().empty())) {
    return nullptr;
  }
  return &found->get_ref<const std::string&>();
}

// A payload is a dictionary; anything else counts as none.
Payload userInfoOf(const util::Json& frame) {
  const auto found = frame.find("userInfo");
  if (found == frame.end() || !found->is_object()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace

bool BrowserEvents::onBrowserFrame(const std::string& type, const util::Json& frame) {
  if (type == "page.message") {
    pageMessage(frame);
  } else if (type == "contextMenu.command") {
    contextMenuCommand(frame);
  } else if (type == "toolbar.clicked") {
    toolbarClicked(frame);
  } else if (type == "toolbar.validate") {
    toolbarValidate(frame);
  } else if (type == "popover.opened") {
    handler_.popoverViewController().viewDidAppear();
  } else if (type == "popover.closed") {
    handler_.popoverViewController().viewDidDisappear();
  } else if (type == "popup.message") {
    popupMessage(frame);
  } else {
    return false;
  }
  return true;
}

void BrowserEvents::pageMessage(const util::Json& frame) {
  const auto* page_id = stringField(frame, "page");
  const auto* tab_id = stringField(frame, "tab");
  // An empty name is a name like any other: the router logs it as unknown.
  const auto* name = stringField(frame, "name", EmptyText::accepted);
  if (page_id == nullptr || tab_id == nullptr || name == nullptr) {
    log_.line("bridge: dropped a page.message without page, tab or name");
    return;
  }
  handler_.messageReceived(*name, platform::Page(*page_id, *tab_id, browser_), userInfoOf(frame));
}

void BrowserEvents::contextMenuCommand(const util::Json& frame) {
  const auto* page_id = stringField(frame, "page");
  const auto* tab_id = stringField(frame, "tab");
  const auto* command = stringField(frame, "command");
  if (page_id == nullptr || tab_id == nullptr || command == nullptr) {
    log_.line("bridge: dropped a contextMenu.command without page, tab or command");
    return;
  }
  handler_.contextMenuItemSelected(*command, platform::Page(*page_id, *tab_id, browser_),
                                   userInfoOf(frame));
}

void BrowserEvents::toolbarClicked(const util::Json& frame) {
  const auto* window_id = stringField(frame, "window");
  if (window_id == nullptr) {
    log_.line("bridge: dropped a toolbar.clicked without window");
    return;
  }
  handler_.toolbarItemClicked(platform::Window(*window_id, browser_));
}

void BrowserEvents::toolbarValidate(const util::Json& frame) {
  const auto* window_id = stringField(frame, "window");
  const auto id = frame.find("id");
  if (window_id == nullptr || id == frame.end() || !id->is_number_integer()) {
    log_.line("bridge: dropped a toolbar.validate without id or window");
    return;
  }
  handler_.validateToolbarItem(
      platform::Window(*window_id, browser_),
      [this, id = *id](bool enabled, const std::string& badge) {
        bridge_.send(
            {{"type", "toolbar.validation"}, {"id", id}, {"enabled", enabled}, {"badge", badge}});
      });
}

void BrowserEvents::popupMessage(const util::Json& frame) {
  const auto* handler = stringField(frame, "handler");
  const auto body = frame.find("body");
  if (handler == nullptr || body == frame.end()) {
    log_.line("bridge: dropped a popup.message without handler or body");
    return;
  }
  handler_.popoverViewController().didReceiveScriptMessage(*handler, *body);
}

}  // namespace extension
