#pragma once

#include "extension/core/payload.h"
#include "extension/core/session_state.h"
#include "extension/playback/login_playback.h"
#include "platform/browser.h"

namespace extension {

// A content script finished loading in a tab ("contentScriptLoaded"): the tab no longer shows
// the full-tab view, an unlocked vault hands the page its keys ("setKeys"), and a login being
// played back in the tab goes on. Main-thread only.
class PageLoads {
 public:
  PageLoads(SessionState& session, LoginPlayback& playback)
      : session_(session), playback_(playback) {}

  void contentScriptLoaded(const platform::Page& page, const platform::Tab& tab,
                           const Payload& user_info);

 private:
  SessionState& session_;
  LoginPlayback& playback_;
};

}  // namespace extension
