#include "platform/dispatch_group.h"

#include "util/check.h"

namespace platform {

std::shared_ptr<DispatchGroup> DispatchGroup::create(TaskPoster& poster) {
  return std::shared_ptr<DispatchGroup>(new DispatchGroup(poster));
}

void DispatchGroup::enter() {
  ++outstanding_;
}

void DispatchGroup::leave() {
  KEYRONA_CHECK(outstanding_ > 0);
  if (--outstanding_ == 0) {
    flush();
  }
}

void DispatchGroup::notify(std::function<void()> callback) {
  waiting_.push_back(std::move(callback));
  if (outstanding_ == 0) {
    flush();
  }
}

void DispatchGroup::flush() {
  auto callbacks = std::move(waiting_);
  waiting_.clear();
  for (auto& callback : callbacks) {
    poster_.post(std::move(callback));
  }
}

}  // namespace platform
