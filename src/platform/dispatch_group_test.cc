#include "platform/dispatch_group.h"

#include <gtest/gtest.h>

#include "platform/main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(DispatchGroupTest, notifiesOnTheLoopOnceEveryEnteredOperationLeft) {
  MainLoop loop;
  auto group = DispatchGroup::create(loop);
  int notified = 0;
  group->enter();
  group->enter();
  group->notify([&] { ++notified; });
  group->leave();
  loop.runUntil([] { return false; }, 20ms);
  EXPECT_EQ(notified, 0);

  group->leave();
  EXPECT_EQ(notified, 0) << "the callback runs after the current work item";
  EXPECT_TRUE(loop.runUntil([&] { return notified == 1; }, 2s));
}

TEST(DispatchGroupTest, notifyWithNothingOutstandingRunsOnTheNextTurn) {
  MainLoop loop;
  auto group = DispatchGroup::create(loop);
  bool notified = false;
  group->notify([&] { notified = true; });
  EXPECT_FALSE(notified);
  EXPECT_TRUE(loop.runUntil([&] { return notified; }, 2s));
}

TEST(MainLoopTest, runsTasksPostedFromOtherThreadsInOrder) {
  MainLoop loop;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      loop.post([&order, i] { order.push_back(i); });
    }
  });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 100; }, 5s));
  poster.join();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(order[i], i);
  }
}

}  // namespace
}  // namespace platform
