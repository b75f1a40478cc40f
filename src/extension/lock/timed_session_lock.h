#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extension/core/popover.h"
#include "extension/core/session_state.h"
#include "extension/lock/session_lock.h"
#include "platform/host_app_launcher.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/task_poster.h"
#include "platform/timer.h"
#include "session/nerova_auth.h"

namespace store {
class KvDB;
}

namespace extension {

// The inactivity lock, sign-out and the clipboard's clearing. The inactivity timer runs for
// "INACTIVE_TIMEOUT" minutes from the latest restart and then locks: keys gone (the cached
// login data stays for an offline unlock), the pending prompts gone, the popup paused and
// closed, the full-tab view's tab closed. Sign-out forgets everything of the user, revokes the
// sign-in, empties the store and hands over to the host application (`keyrona --logout`); that
// hand-over is also this object's `launch`, for the vault's signed-out path. A copied secret
// leaves the clipboard after "clear_clipboard" seconds (30 by default) unless the user copied
// something else. Main-thread only; timers fire on the main loop.
class TimedSessionLock final : public SessionLock, public platform::HostAppLauncher {
 public:
  struct Services {
    SessionState& session;
    Popover& popover;
    store::KvDB& store;
    session::NerovaAuth& auth;
    platform::HostAppLauncher& host_app;
    platform::Pasteboard& pasteboard;
    platform::TimerMaker& timers;
    platform::TaskPoster& main_loop;
    platform::Log& log;
    // The tabs' pending save and update prompts, and their auto-login records: forgotten by a
    // lock (prompts) or a sign-out (both). Empty where there are none.
    std::function<void()> forget_save_prompts{};
    std::function<void()> forget_auto_logins{};
  };

  explicit TimedSessionLock(Services services);
  ~TimedSessionLock() override;

  void restartInactivityTimer() override;
  void performSignOut() override;
  void copyWithAutoClear(const std::string& text) override;

  // What the inactivity timer runs; also the desktop's screen lock and sleep.
  void lockOnInactivity();
  // Stops the inactivity timer, then starts the host application with `request` ("logout").
  void launch(std::string_view request) override;
  void launchHostAppForLogout() { launch(platform::kLogoutRequest); }

 private:
  void clearClipboardIfUnchanged();

  Services services_;
  std::unique_ptr<platform::Timer> inactivity_timer_;
  std::unique_ptr<platform::Timer> clipboard_timer_;
  // What the latest copy put on the clipboard, until the clearing has looked at it.
  std::string copied_text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
