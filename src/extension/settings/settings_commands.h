#pragma once

#include <string>

#include "extension/core/requester.h"

namespace extension {

// The user's settings as pages and the popup read and change them.
class SettingsCommands {
 public:
  virtual ~SettingsCommands() = default;
  // "populateSettings" with the stored values of the six page-visible settings.
  virtual void sendAllSettings(const Requester& requester) = 0;
  virtual void changeSetting(const std::string& name, const std::string& value) = 0;
  // Stores "secrets_per_page", then "passwordsLimitChanged" without payload.
  virtual void changePasswordsLimit(const Requester& requester, const std::string& limit) = 0;
  // Stores "cardView".
  virtual void setPasswordView(const std::string& card_view) = 0;
};

}  // namespace extension
