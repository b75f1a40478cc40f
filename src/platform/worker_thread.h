#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/task_poster.h"

namespace platform {

// One background thread that runs posted tasks one after another, in the order they were
// posted: for work too long for a turn of the main loop. Tasks hand their results back by
// posting to the main loop themselves. Destroying it waits for the task that is running and
// drops the ones not yet started.
class WorkerThread final : public TaskPoster {
 public:
  WorkerThread();
  ~WorkerThread() override;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void post(std::function<void()> task) override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the queue exists
};

}  // namespace platform
