#pragma once

#include <string_view>

#include "extension/core/payload.h"
#include "extension/core/router_targets.h"
#include "platform/browser.h"

namespace extension {

// Routes page-script messages to their operations; the vocabulary is in docs/page-messages.md.
// Every message but "getLoginData" first counts as user activity. A message whose required
// keys are missing or of another kind is dropped without an answer; an unknown name is
// logged. Main-thread only; operations that need the tab or the server finish later.
class MessageRouter {
 public:
  explicit MessageRouter(RouterTargets targets) : targets_(targets) {}

  void handleExtensionMessage(std::string_view name, const platform::Page& page,
                              const Payload& user_info);

 private:
  RouterTargets targets_;
};

}  // namespace extension
