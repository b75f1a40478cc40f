#pragma once

namespace extension {

// The automatic lock's timer as the other subsystems see it: every sign of user activity pushes
// the lock back.
class InactivityTimer {
 public:
  virtual ~InactivityTimer() = default;
  virtual void restartInactivityTimer() = 0;
};

}  // namespace extension
