#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/task_poster.h"

namespace platform {

// Joins several asynchronous operations: enter() before each one starts, leave() when it
// ends. Callbacks given to notify() are posted to the main loop once every entered operation
// has left (at once when none is outstanding). Main-thread only; shared by the operations'
// completions, hence created as a shared_ptr.
class DispatchGroup {
 public:
  static std::shared_ptr<DispatchGroup> create(TaskPoster& poster);

  void enter();
  // A leave() without a matching enter() is a programming error and stops the program.
  void leave();
  void notify(std::function<void()> callback);

  int outstanding() const { return outstanding_; }

 private:
  explicit DispatchGroup(TaskPoster& poster) : poster_(poster) {}
  void flush();

  TaskPoster& poster_;
  int outstanding_ = 0;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace platform
