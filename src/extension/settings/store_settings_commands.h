#pragma once

#include <string>

#include "extension/core/inactivity_timer.h"
#include "extension/settings/settings_commands.h"
#include "platform/log.h"

namespace store {
class KvDB;
}

namespace extension {

// The settings commands of pages and the popup, kept in the store's Settings entity. A value
// that could not be stored is logged and not reported to the page as stored. A new inactivity
// timeout restarts the automatic lock's timer with it.
class StoreSettingsCommands final : public SettingsCommands {
 public:
  StoreSettingsCommands(store::KvDB& db, InactivityTimer& inactivity, platform::Log& log)
      : db_(db), inactivity_(inactivity), log_(log) {}

  void sendAllSettings(const Requester& requester) override;
  void changeSetting(const std::string& name, const std::string& value) override;
  void changePasswordsLimit(const Requester& requester, const std::string& limit) override;
  void setPasswordView(const std::string& card_view) override;

 private:
  bool store(std::string_view name, const std::string& value);

  store::KvDB& db_;
  InactivityTimer& inactivity_;
  platform::Log& log_;
};

}  // namespace extension
