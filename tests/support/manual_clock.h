#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/timer.h"

namespace testing_support {

// Time that moves only when the test says so. Timers made by `timerMaker()` fire during
// advance(), in deadline order, on the test's thread.
class ManualClock {
 public:
  using Duration = std::chrono::milliseconds;

  ManualClock();
  ~ManualClock();

  Duration now() const { return now_; }
  void advance(Duration by);
  platform::TimerMaker& timerMaker();
  // Timers that are started and not yet fired or stopped.
  int runningTimers() const;

 private:
  struct Entry;
  class FakeTimer;
  class Maker;

  Duration now_{0};
  std::vector<std::shared_ptr<Entry>> entries_;
  std::unique_ptr<Maker> maker_;
  unsigned long sequence_ = 0;
};

}  // namespace testing_support
