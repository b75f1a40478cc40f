#pragma once

#include <string>

#include "extension/settings_commands.h"
#include "platform/log.h"

namespace store {
class KvDB;
}

namespace extension {

// The settings commands of pages and the popup, kept in the store's Settings entity. A value
// that could not be stored is logged and not reported to the page as stored.
class StoreSettingsCommands final : public SettingsCommands {
 public:
  StoreSettingsCommands(store::KvDB& db, platform::Log& log) : db_(db), log_(log) {}

  void sendAllSettings(const Requester& requester) override;
  void changeSetting(const std::string& name, const std::string& value) override;
  void changePasswordsLimit(const Requester& requester, const std::string& limit) override;
  void setPasswordView(const std::string& card_view) override;

 private:
  bool store(std::string_view name, const std::string& value);

  store::KvDB& db_;
  platform::Log& log_;
};

}  // namespace extension
