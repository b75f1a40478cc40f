#pragma once

#include <deque>
#include <functional>

#include "platform/task_poster.h"

namespace testing_support {

// A main loop the test turns by hand: posted tasks wait until runAll().
class QueuedTasks final : public platform::TaskPoster {
 public:
  void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }

  // Runs the waiting tasks, and those they post, in order; returns how many ran.
  int runAll() {
    int ran = 0;
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
      ++ran;
    }
    return ran;
  }

 private:
  std::deque<std::function<void()>> tasks_;
};

}  // namespace testing_support
