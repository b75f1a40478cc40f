#pragma once

#include "platform/main_loop.h"
#include "platform/timer.h"

namespace platform {

// Timers on the main loop's steady clock; callbacks run on the main thread.
class AsioTimerMaker final : public TimerMaker {
 public:
  explicit AsioTimerMaker(MainLoop& loop) : loop_(loop) {}
  std::unique_ptr<Timer> create() override;

 private:
  MainLoop& loop_;
};

}  // namespace platform
