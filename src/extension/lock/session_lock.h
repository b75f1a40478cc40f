#pragma once

#include <string>

#include "extension/core/inactivity_timer.h"

namespace extension {

// Inactivity lock, sign-out and clipboard. `restartInactivityTimer` is called for every page
// message but "getLoginData".
class SessionLock : public InactivityTimer {
 public:
  virtual void performSignOut() = 0;
  virtual void copyWithAutoClear(const std::string& text) = 0;
};

}  // namespace extension
