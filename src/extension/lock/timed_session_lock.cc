#include "extension/lock/timed_session_lock.h"

#include "extension/lock/timer_period.h"
#include "store/kv_db.h"
#include "store/setting_names.h"
#include "util/secure_wipe.h"

namespace extension {
namespace {

constexpr std::string_view kPausePopup = "pausePopup";
constexpr std::string_view kTimeoutUnreadable = "Error unwrapping inactivity timeout!";
constexpr std::string_view kRevokeFailed = "Error revoking access token";
constexpr std::string_view kClearClipboard = "clear_clipboard";
constexpr auto kDefaultClipboardPeriod = std::chrono::seconds(30);

}  // namespace

TimedSessionLock::TimedSessionLock(Services services)
    : services_(std::move(services)),
      inactivity_timer_(services_.timers.create()),
      clipboard_timer_(services_.timers.create()) {}

TimedSessionLock::~TimedSessionLock() {
  util::wipe(copied_text_);
}

void TimedSessionLock::restartInactivityTimer() {
  inactivity_timer_->stop();
  const auto period = readTimerPeriod(
      services_.store.getSetting(store::setting_names::kInactiveTimeout), std::chrono::minutes(1));
  if (!period) {
    services_.log.line(std::string(kTimeoutUnreadable));
    return;
  }
  inactivity_timer_->startSingleShot(*period, [this] { lockOnInactivity(); });
}

void TimedSessionLock::lockOnInactivity() {
  services_.session.lock();
  if (services_.forget_save_prompts) {
    services_.forget_save_prompts();
  }
  services_.popover.setPreferredSize(Popover::kWidth, Popover::kLockedHeight);
  // The popup learns of the lock after the work at hand, as a later turn of the main loop.
  services_.main_loop.post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) {
      return;
    }
    services_.popover.sendPopupMessage(kPausePopup, std::nullopt);
    services_.popover.dismiss();
  });
  // The tab is closed but stays recorded: the next "openTabView" finds no page there and
  // opens a new one.
  if (const auto& vault_tab = services_.session.vaultTab()) {
    vault_tab->close();
  }
}

void TimedSessionLock::performSignOut() {
  auto& session = services_.session;
  if (const auto vault_tab = session.vaultTab()) {
    vault_tab->close();
  }
  // Nothing of this user may reach the next one: not the keys or the login data, nor the
  // passphrase value the next vault load would send, nor the pending tab operation.
  session.forgetUser();
  if (services_.forget_save_prompts) {
    services_.forget_save_prompts();
  }
  if (services_.forget_auto_logins) {
    services_.forget_auto_logins();
  }
  services_.auth.revokeAccessToken([&log = services_.log, alive = std::weak_ptr<bool>(alive_)](
                                       std::optional<std::string> error) {
    if (error && alive.lock()) {
      log.line(std::string(kRevokeFailed));
    }
  });
  // The settings, and with them "data_loaded", and every record of the user's vault: secret
  // details and single fields are read from records that "data_loaded" does not guard.
  for (const auto entity : store::allEntities()) {
    if (!services_.store.clearEntity(entity)) {
      services_.log.line("Sign-out: could not empty the store's " + store::schemaOf(entity).name());
    }
  }
  services_.popover.dismiss();
  services_.popover.setPreferredSize(Popover::kWidth, Popover::kLockedHeight);
  launchHostAppForLogout();
}

void TimedSessionLock::launch(std::string_view request) {
  inactivity_timer_->stop();
  services_.host_app.launch(request);
}

void TimedSessionLock::copyWithAutoClear(const std::string& text) {
  clipboard_timer_->stop();
  services_.pasteboard.copySecret(text);
  util::wipe(copied_text_);
  copied_text_ = text;
  const auto period =
      readTimerPeriod(services_.store.getSetting(kClearClipboard), std::chrono::seconds(1))
          .value_or(kDefaultClipboardPeriod);
  clipboard_timer_->startSingleShot(period, [this] { clearClipboardIfUnchanged(); });
}

void TimedSessionLock::clearClipboardIfUnchanged() {
  if (services_.pasteboard.currentText() == copied_text_) {
    services_.pasteboard.clear();
  }
  util::wipe(copied_text_);
}

}  // namespace extension
