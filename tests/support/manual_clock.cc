#include "support/manual_clock.h"

#include <algorithm>

namespace testing_support {

struct ManualClock::Entry {
  bool running = false;
  Duration deadline{0};
  unsigned long sequence = 0;
  std::function<void()> callback;
};

class ManualClock::FakeTimer final : public platform::Timer {
 public:
  FakeTimer(ManualClock& clock, std::shared_ptr<Entry> entry) : clock_(clock), entry_(entry) {}
  ~FakeTimer() override { stop(); }

  void startSingleShot(std::chrono::milliseconds delay, std::function<void()> callback) override {
    entry_->running = true;
    entry_->deadline = clock_.now_ + delay;
    entry_->sequence = ++clock_.sequence_;
    entry_->callback = std::move(callback);
  }
  void stop() override {
    entry_->running = false;
    entry_->callback = nullptr;
  }
  bool isRunning() const override { return entry_->running; }

 private:
  ManualClock& clock_;
  std::shared_ptr<Entry> entry_;
};

class ManualClock::Maker final : public platform::TimerMaker {
 public:
  explicit Maker(ManualClock& clock) : clock_(clock) {}
  std::unique_ptr<platform::Timer> create() override {
    auto entry = std::make_shared<Entry>();
    clock_.entries_.push_back(entry);
    return std::make_unique<FakeTimer>(clock_, entry);
  }

 private:
  ManualClock& clock_;
};

ManualClock::ManualClock() : maker_(std::make_unique<Maker>(*this)) {}
ManualClock::~ManualClock() = default;

platform::TimerMaker& ManualClock::timerMaker() {
  return *maker_;
}

int ManualClock::runningTimers() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const auto& entry) { return entry->running; }));
}

void ManualClock::advance(Duration by) {
  const Duration target = now_ + by;
  for (;;) {
    std::shared_ptr<Entry> next;
    for (const auto& entry : entries_) {
      if (entry->running && entry->deadline <= target &&
          (!next || entry->deadline < next->deadline ||
           (entry->deadline == next->deadline && entry->sequence < next->sequence))) {
        next = entry;
      }
    }
    if (!next) {
      break;
    }
    now_ = next->deadline;
    next->running = false;
    auto callback = std::move(next->callback);
    next->callback = nullptr;
    callback();  // may start timers again
  }
  now_ = target;
}

}  // namespace testing_support
