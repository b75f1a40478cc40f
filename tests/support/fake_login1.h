#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/main_loop.h"
#include "platform/sd_bus_watch.h"

struct sd_bus;

namespace testing_support {

// A stand-in for systemd-logind on a private bus: owns org.freedesktop.login1, answers the
// session look-ups from `answers` and emits the session's Lock and the manager's
// PrepareForSleep when the test says so. Its connection is processed on `loop`, like the
// code under test, so that both run on the test's thread.
class FakeLogin1 {
 public:
  struct Answers {
    // GetSessionByPID for this process; empty: "no session for this PID".
    std::string session_of_this_process;
    // GetSession by id.
    std::map<std::string, std::string> sessions_by_id;
    // The Display property of this user's object; empty: none ("/").
    std::string user_display_session;
  };

  // Nothing when it could not connect or own the name (`error` says why).
  static std::unique_ptr<FakeLogin1> start(platform::MainLoop& loop, const std::string& address,
                                           std::string& error);
  ~FakeLogin1();
  FakeLogin1(const FakeLogin1&) = delete;
  FakeLogin1& operator=(const FakeLogin1&) = delete;

  void emitLock(const std::string& session_path);
  void emitPrepareForSleep(bool sleeping);
  // Lock on `session_path` from another connection, one that does not own the name; returns
  // once the bus has routed it.
  void emitLockFromImpostor(const std::string& session_path);

  Answers answers;

 private:
  FakeLogin1(platform::MainLoop& loop, sd_bus* bus, std::string address);

  sd_bus* bus_;
  std::string address_;
  std::unique_ptr<platform::SdBusWatch> watch_;
};

}  // namespace testing_support
