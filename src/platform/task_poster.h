#pragma once

#include <functional>

namespace platform {

// Something that runs tasks later on the thread that owns the program's state.
class TaskPoster {
 public:
  virtual ~TaskPoster() = default;
  // Thread-safe. `task` runs after the current work item, never inside this call.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace platform
