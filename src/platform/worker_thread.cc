/*
 * Runs one FIFO task queue on a thread of its own, sharing the queue and the stop flag with
 * posters under one mutex.
 */
#include "platform/worker_thread.h"

namespace platform {

WorkerThread::WorkerThread() : thread_([this] { run(); }) {}

WorkerThread::~WorkerThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing under the lock drops the queued tasks, so none starts after destruction begins.
    tasks_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void WorkerThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerThread::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs without the lock held, so it can post more tasks without deadlocking.
    task();
  }
}

}  // namespace platform
