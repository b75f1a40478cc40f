#pragma once

#include <chrono>

namespace devserver {

// The time that token and code lifetimes are measured against. Abstract so that tests can move
// time forward instead of waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace devserver
