#include "devserver/dev_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "devserver/test_server.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

// The parts of a server, bound to a free port and not yet running.
struct BoundServer {
  BoundServer()
      : vault(seedVault()),
        accounts(clock, seedVault().user, {}),
        log([](std::string_view) {}),
        server({vault, accounts, faults, log}, testTls()) {
    EXPECT_TRUE(server.bind(0).ok());
  }

  ManualClock clock;
  Vault vault;
  Accounts accounts;
  FaultTable faults;
  RequestLog log;
  DevServer server;
};

// run() in a thread of its own; whether it returned within `deadline`. A run() that does not
// return is stopped again once it serves, so the test ends either way.
bool runReturnsWithin(DevServer& server, std::chrono::seconds deadline) {
  std::promise<void> returned;
  auto done = returned.get_future();
  std::thread listener([&] {
    server.run();
    returned.set_value();
  });
  const bool in_time = done.wait_for(deadline) == std::future_status::ready;
  if (!in_time) {
    server.stop();
  }
  listener.join();
  return in_time;
}

// A devserver sent SIGTERM right after it printed its address used to serve on: the stop came
// before the listener thread's accept loop, and the library ignores a stop then.
TEST(DevServerTest, aStopBeforeRunIsNotLost) {
  BoundServer bound;
  bound.server.stop();
  EXPECT_TRUE(runReturnsWithin(bound.server, 10s));
}

TEST(DevServerTest, aStopFromAnotherThreadEndsRunWhateverItsTiming) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    BoundServer bound;
    std::thread stopper([&] { bound.server.stop(); });
    EXPECT_TRUE(runReturnsWithin(bound.server, 10s)) << "attempt " << attempt;
    stopper.join();
  }
}

}  // namespace
}  // namespace devserver::testing
