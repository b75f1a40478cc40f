/*
 * Serves the settings commands from the key-value store. sendAllSettings reads each page-visible
 * setting and sends the ones it finds as one object. The three change commands all write through
 * the private store helper, which logs a failed write and reports it by its result.
 */
#include "extension/settings/store_settings_commands.h"

#include "store/kv_db.h"
#include "store/setting_names.h"

namespace extension {

namespace {

constexpr std::string_view kPopulateSettings = "populateSettings";
constexpr std::string_view kPasswordsLimitChanged = "passwordsLimitChanged";

}  // namespace

void StoreSettingsCommands::sendAllSettings(const Requester& requester) {
  util::Json snapshot = util::Json::object();
  for (const std::string_view name : store::setting_names::kPageVisible) {
    // A setting that was never stored is left out, so an empty store sends {}.
    if (auto value = db_.getSetting(name)) {
      snapshot[std::string(name)] = std::move(*value);
    }
  }
  requester.send(kPopulateSettings, snapshot);
}

void StoreSettingsCommands::changeSetting(const std::string& name, const std::string& value) {
  store(name, value);
  // The name match is exact: "inactive_timeout" in lower case is stored but does not restart the
  // timer.
  if (name == store::setting_names::kInactiveTimeout) {
    inactivity_.restartInactivityTimer();
  }
}

void StoreSettingsCommands::changePasswordsLimit(const Requester& requester,
                                                 const std::string& limit) {
  if (store(store::setting_names::kSecretsPerPage, limit)) {
    requester.send(kPasswordsLimitChanged);
  }
}

void StoreSettingsCommands::setPasswordView(const std::string& card_view) {
  store(store::setting_names::kCardView, card_view);
}

bool StoreSettingsCommands::store(std::string_view name, const std::string& value) {
  const bool stored = db_.setSetting(name, value);
  if (!stored) {
    log_.line("Could not store the setting " + std::string(name));
  }
  return stored;
}

}  // namespace extension
