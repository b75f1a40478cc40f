#pragma once

#include "extension/core/kv_bg.h"
#include "platform/bridge.h"
#include "platform/browser.h"
#include "platform/log.h"

namespace extension {

// Turns the browser's frames into calls on KvBG and the popover. A frame that lacks what its
// type needs is logged and dropped. Main-thread only.
class BrowserEvents final : public platform::BridgeListener {
 public:
  BrowserEvents(KvBG& handler, platform::Bridge& bridge, platform::Browser& browser,
                platform::Log& log)
      : handler_(handler), bridge_(bridge), browser_(browser), log_(log) {}

  bool onBrowserFrame(const std::string& type, const util::Json& frame) override;

 private:
  void pageMessage(const util::Json& frame);
  void contextMenuCommand(const util::Json& frame);
  void toolbarClicked(const util::Json& frame);
  void toolbarValidate(const util::Json& frame);
  void popupMessage(const util::Json& frame);

  KvBG& handler_;
  platform::Bridge& bridge_;
  platform::Browser& browser_;
  platform::Log& log_;
};

}  // namespace extension
