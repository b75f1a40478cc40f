#pragma once

#include "extension/kv_bg.h"
#include "extension/message_router.h"
#include "extension/popover_controller.h"
#include "extension/session_state.h"
#include "extension/unbuilt_operations.h"
#include "platform/browser.h"
#include "platform/log.h"

namespace extension {

// The extension's object graph, built once by the program's composition root (and by tests
// with a fake browser): the session state, the subsystems, the router and KvBG.
class ExtensionComponents {
 public:
  ExtensionComponents(platform::Browser& browser, platform::Log& log);

  KvBG& handler() { return handler_; }
  SessionState& session() { return session_; }

 private:
  SessionState session_;
  UnbuiltOperations unbuilt_;
  PopoverController popover_;
  MessageRouter router_;
  KvBG handler_;
};

}  // namespace extension
