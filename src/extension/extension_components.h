#pragma once

#include <filesystem>

#include "extension/kv_bg.h"
#include "extension/message_router.h"
#include "extension/popover_controller.h"
#include "extension/session_state.h"
#include "extension/store_settings_commands.h"
#include "extension/unbuilt_operations.h"
#include "platform/browser.h"
#include "platform/log.h"
#include "store/kv_db.h"

namespace extension {

// The extension's object graph, built once by the program's composition root (and by tests
// with a fake browser): the session state, the subsystems, the router and KvBG.
class ExtensionComponents {
 public:
  // The store "KvModel" lives in `data_directory`, opened on first use.
  ExtensionComponents(platform::Browser& browser, platform::Log& log,
                      const std::filesystem::path& data_directory);

  KvBG& handler() { return handler_; }
  SessionState& session() { return session_; }

 private:
  SessionState session_;
  store::KvDB store_;
  UnbuiltOperations unbuilt_;
  StoreSettingsCommands settings_;
  PopoverController popover_;
  MessageRouter router_;
  KvBG handler_;
};

}  // namespace extension
