#pragma once

#include <memory>
#include <utility>

namespace session {

// `f` wrapped so that it does nothing once the owner of `alive` is gone: for callbacks that
// other components may still call after the object that asked has been destroyed.
template <typename F>
auto whileAlive(const std::shared_ptr<bool>& alive, F f) {
  return [alive = std::weak_ptr<bool>(alive), f = std::move(f)](auto&&... args) mutable {
    if (alive.lock()) {
      f(std::forward<decltype(args)>(args)...);
    }
  };
}

}  // namespace session
