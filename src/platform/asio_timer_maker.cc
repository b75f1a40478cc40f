#include "platform/asio_timer_maker.h"

#include <asio.hpp>

namespace platform {
namespace {

class AsioTimer final : public Timer {
 public:
  explicit AsioTimer(asio::io_context& context) : timer_(context) {}
  ~AsioTimer() override { stop(); }

  void startSingleShot(std::chrono::milliseconds delay, std::function<void()> callback) override {
    stop();
    running_ = true;
    const auto generation = ++generation_;
    timer_.expires_after(delay);
    // The handler may run after this timer is gone; it reaches it only through `alive`.
    timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_), generation,
                       callback = std::move(callback)](const asio::error_code& error) {
      if (error || alive.expired() || generation != generation_) {
        return;
      }
      running_ = false;
      callback();
    });
  }

  void stop() override {
    running_ = false;
    ++generation_;
    timer_.cancel();
  }

  bool isRunning() const override { return running_; }

 private:
  asio::steady_timer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  unsigned long generation_ = 0;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<Timer> AsioTimerMaker::create() {
  return std::make_unique<AsioTimer>(loop_.context());
}

}  // namespace platform
