#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/task_poster.h"

namespace asio {
class io_context;
}

namespace platform {

// The program's main loop: one Asio io_context run by the main thread. Every page message,
// popup command, server reply, timer and group completion runs here.
class MainLoop final : public TaskPoster {
 public:
  MainLoop();
  ~MainLoop() override;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  void post(std::function<void()> task) override;

  // Runs until stop() is called or no work is left.
  void run();
  void stop();

  // Runs handlers until `done()` holds or `timeout` passes; true when `done()` held.
  // For tests and tools that drive the loop step by step.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Keeps run() from returning while there is no work, until the returned guard is destroyed.
  std::shared_ptr<void> keepAlive();

  asio::io_context& context();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
