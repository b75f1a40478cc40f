/*
 * Checks the real timer's cancellation rules on a live MainLoop.
 */
#include <gtest/gtest.h>

#include "platform/asio_timer_maker.h"
#include "platform/main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Real timers with millisecond delays: what is checked is which callbacks run, not when.
TEST(AsioTimerTest, restartingReplacesTheCallbackAndStoppingCancelsIt) {
  MainLoop loop;
  AsioTimerMaker maker(loop);
  std::vector<std::string> fired;

  auto replaced = maker.create();
  replaced->startSingleShot(1ms, [&] { fired.push_back("first"); });
  replaced->startSingleShot(2ms, [&] { fired.push_back("second"); });
  EXPECT_TRUE(replaced->isRunning());

  auto stopped = maker.create();
  stopped->startSingleShot(1ms, [&] { fired.push_back("stopped"); });
  stopped->stop();
  EXPECT_FALSE(stopped->isRunning());

  auto destroyed = maker.create();
  destroyed->startSingleShot(1ms, [&] { fired.push_back("destroyed"); });
  destroyed.reset();

  auto marker = maker.create();
  marker->startSingleShot(30ms, [&] { fired.push_back("marker"); });

  // The marker's 30 ms deadline comes well after the 1–2 ms timers, so those that were going to
  // fire have done so before the loop stops.
  EXPECT_TRUE(loop.runUntil([&] { return !marker->isRunning(); }, 5s));
  // Only the replaced timer's second callback and the marker may run; the stopped and destroyed
  // timers must stay silent.
  EXPECT_EQ(fired, (std::vector<std::string>{"second", "marker"}));
  EXPECT_FALSE(replaced->isRunning());
}

}  // namespace
}  // namespace platform
