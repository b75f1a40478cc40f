#pragma once

#include "extension/core/payload.h"
#include "extension/core/requester.h"
#include "platform/browser.h"
#include "util/json.h"

namespace extension {

// Fills chosen logins and plays recorded logins back across page loads.
class LoginPlayback {
 public:
  virtual ~LoginPlayback() = default;
  virtual void startLogin(const util::Json& user_info, const platform::Page& page) = 0;
  // From a page or from the popup.
  virtual void startNewTabLogin(const Payload& user_info, const Requester& requester) = 0;
  // A content script loaded in `tab` of an unlocked vault.
  virtual void resumeInTab(const platform::Tab& tab, const platform::Page& page,
                           const Payload& user_info) = 0;
  virtual void formPageInTab(const platform::Tab& tab, const platform::Page& page) = 0;
  // `user_info` holds "step_no", "total_steps", "frameurl", "secretDetails" and "secretUrl";
  // the playback checks that the frame's host is the secret's.
  virtual void advancePlayback(const util::Json& user_info, const platform::Page& page) = 0;
  virtual void markReloading(const platform::Tab& tab) = 0;
  virtual void endPlayback(const platform::Tab& tab) = 0;
};

}  // namespace extension
