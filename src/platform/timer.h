#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A one-shot timer on the main loop. Starting a running timer replaces its deadline and
// callback; stopping or destroying it guarantees the callback will not run.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void startSingleShot(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

// Creates timers; the real one runs them on the main loop, tests use a manual clock.
class TimerMaker {
 public:
  virtual ~TimerMaker() = default;
  virtual std::unique_ptr<Timer> create() = 0;
};

}  // namespace platform
