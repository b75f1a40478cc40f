#pragma once

#include <string>

namespace extension {

// Inactivity lock, sign-out and clipboard.
class SessionLock {
 public:
  virtual ~SessionLock() = default;
  // Pushes the automatic lock back: called for every page message but "getLoginData".
  virtual void restartInactivityTimer() = 0;
  virtual void performSignOut() = 0;
  virtual void copyWithAutoClear(const std::string& text) = 0;
};

}  // namespace extension
