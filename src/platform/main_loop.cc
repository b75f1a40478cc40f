#include "platform/main_loop.h"

#include <asio.hpp>

namespace platform {

struct MainLoop::Impl {
  asio::io_context context{1};
};

MainLoop::MainLoop() : impl_(std::make_unique<Impl>()) {}

MainLoop::~MainLoop() = default;

void MainLoop::post(std::function<void()> task) {
  asio::post(impl_->context, std::move(task));
}

void MainLoop::run() {
  impl_->context.restart();
  impl_->context.run();
}

void MainLoop::stop() {
  impl_->context.stop();
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Without work the loop would return at once and this would spin; work may come from
  // other threads (a reader posting input), so keep the loop waiting for it.
  auto guard = asio::make_work_guard(impl_->context);
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return false;
    }
    if (impl_->context.stopped()) {
      impl_->context.restart();
    }
    impl_->context.run_one_for(deadline - now);
  }
  return true;
}

std::shared_ptr<void> MainLoop::keepAlive() {
  using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
  return std::make_shared<Guard>(impl_->context.get_executor());
}

asio::io_context& MainLoop::context() {
  return impl_->context;
}

}  // namespace platform
