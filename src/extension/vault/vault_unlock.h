#pragma once

#include <string>

#include "extension/core/payload.h"
#include "extension/core/requester.h"

namespace extension {

// The vault's unlock state and key material.
class VaultUnlock {
 public:
  virtual ~VaultUnlock() = default;
  virtual void checkLoginState(const Requester& requester) = 0;
  virtual void fetchLoginData(const Requester& requester) = 0;
  virtual void storeLoginData(const Payload& user_info) = 0;
  virtual void validatePassphrase(const std::string& authpass, const Requester& requester,
                                  const Payload& user_info) = 0;
  // The full-tab view opened in `tab`.
  virtual void sendTabViewKeys(const platform::Page& page, const platform::Tab& tab) = 0;
};

}  // namespace extension
