#include "platform/sd_bus_watch.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <asio.hpp>
#include <chrono>
#include <cstdint>

namespace platform {
namespace {

// sd_bus_get_timeout answers in microseconds of CLOCK_MONOTONIC; the timer wants a delay.
std::chrono::microseconds delayUntil(std::uint64_t monotonic_usec) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1'000;
  return std::chrono::microseconds(monotonic_usec > now_usec ? monotonic_usec - now_usec : 0);
}

}  // namespace

// Handlers hold the state weakly: once the watch is gone, a wait that completes late finds
// nothing to process.
struct SdBusWatch::State : std::enable_shared_from_this<State> {
  State(asio::io_context& context, sd_bus* bus_to_watch, std::function<void(int)> lost_callback)
      : bus(bus_to_watch),
        descriptor(context, sd_bus_get_fd(bus_to_watch)),
        timer(context),
        on_lost(std::move(lost_callback)) {}

  // The descriptor is the connection's; it must not close it.
  ~State() { descriptor.release(); }

  void process() {
    if (lost) {
      return;
    }
    int result = 0;
    while ((result = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (result < 0) {
      fail(result);
      return;
    }
    arm();
  }

  void arm() {
    const int events = sd_bus_get_events(bus);
    if (events < 0) {
      fail(events);
      return;
    }
    if ((events & POLLIN) != 0 && !reading) {
      reading = true;
      descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                            [weak = weak_from_this()](const asio::error_code& error) {
                              if (auto self = weak.lock()) {
                                self->reading = false;
                                self->resume(error);
                              }
                            });
    }
    if ((events & POLLOUT) != 0 && !writing) {
      writing = true;
      descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                            [weak = weak_from_this()](const asio::error_code& error) {
                              if (auto self = weak.lock()) {
                                self->writing = false;
                                self->resume(error);
                              }
                            });
    }
    std::uint64_t timeout_usec = UINT64_MAX;
    if (sd_bus_get_timeout(bus, &timeout_usec) >= 0 && timeout_usec != UINT64_MAX) {
      timer.expires_after(delayUntil(timeout_usec));  // cancels the wait before it
      timer.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        if (auto self = weak.lock()) {
          self->resume(error);
        }
      });
    } else {
      timer.cancel();
    }
  }

  void resume(const asio::error_code& error) {
    if (error != asio::error::operation_aborted) {
      process();
    }
  }

  void fail(int error) {
    lost = true;
    timer.cancel();
    descriptor.cancel();
    on_lost(error);
  }

  sd_bus* bus;
  asio::posix::stream_descriptor descriptor;
  asio::steady_timer timer;
  std::function<void(int)> on_lost;
  bool reading = false;
  bool writing = false;
  bool lost = false;
};

SdBusWatch::SdBusWatch(MainLoop& loop, sd_bus* bus, std::function<void(int error)> on_lost)
    : state_(std::make_shared<State>(loop.context(), bus, std::move(on_lost))) {
  // What was queued before the watch began (the connection's handshake, first calls) is
  // processed on the loop's next turn.
  loop.post([weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock()) {
      state->process();
    }
  });
}

SdBusWatch::~SdBusWatch() = default;

}  // namespace platform
