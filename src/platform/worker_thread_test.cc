/*
 * Checks the worker's ordering and its shutdown.
 */
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

namespace platform {
namespace {

TEST(WorkerThreadTest, runsTasksInTheOrderPostedOnAThreadOfItsOwn) {
  WorkerThread worker;
  std::vector<int> order;
  std::promise<std::thread::id> last;
  for (int i = 0; i < 100; ++i) {
    worker.post([&order, i] { order.push_back(i); });
  }
  // Tasks run in order, so once this one has set the promise all 100 before it have finished.
  worker.post([&last] { last.set_value(std::this_thread::get_id()); });
  auto ran_on = last.get_future();
  ASSERT_EQ(ran_on.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The worker must not run tasks on the posting thread.
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
}

// Destroying it with work queued neither hangs nor runs tasks out of order or afterwards.
TEST(WorkerThreadTest, destroyingItDropsWhatHasNotStarted) {
  std::vector<int> order;
  {
    WorkerThread worker;
    for (int i = 0; i < 10000; ++i) {
      worker.post([&order, i] { order.push_back(i); });
    }
  }
  // How many of the tasks ran depends on timing. The ones that did must be exactly 0 to n-1, in
  // order.
  const auto ran = order.size();
  std::vector<int> prefix(ran);
  std::iota(prefix.begin(), prefix.end(), 0);
  EXPECT_EQ(order, prefix);
}

}  // namespace
}  // namespace platform
