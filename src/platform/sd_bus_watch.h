#pragma once

#include <functional>
#include <memory>

#include "platform/main_loop.h"

struct sd_bus;

namespace platform {

// Drives an sd-bus connection from the main loop: waits there for its file descriptor and its
// next timeout and then calls sd_bus_process until it has nothing more to do, so that the
// connection's callbacks run on the main loop. Does not own the connection; destroy the watch
// before closing it. `on_lost` runs once, on the main loop, when the connection fails; it must
// not destroy the watch.
class SdBusWatch {
 public:
  SdBusWatch(MainLoop& loop, sd_bus* bus, std::function<void(int error)> on_lost);
  ~SdBusWatch();
  SdBusWatch(const SdBusWatch&) = delete;
  SdBusWatch& operator=(const SdBusWatch&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
