#include "support/fake_login1.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace testing_support {
namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";

std::string userPath() {
  return std::string(kManagerPath) + "/user/_" + std::to_string(::getuid());
}

// A client connection to `address`, started; nullptr on failure.
sd_bus* connectTo(const std::string& address, std::string& error) {
  sd_bus* bus = nullptr;
  int result = sd_bus_new(&bus);
  if (result >= 0) {
    result = sd_bus_set_address(bus, address.c_str());
  }
  if (result >= 0) {
    result = sd_bus_set_bus_client(bus, 1);
  }
  if (result >= 0) {
    result = sd_bus_start(bus);
  }
  if (result < 0) {
    error = std::string("cannot connect to the private bus: ") + std::strerror(-result);
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// Answers logind's look-ups from `answers`.
int answerCall(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const FakeLogin1::Answers& answers = static_cast<FakeLogin1*>(userdata)->answers;
  if (sd_bus_message_is_method_call(call, kManagerInterface, "GetSessionByPID") > 0) {
    std::uint32_t pid = 0;
    sd_bus_message_read(call, "u", &pid);
    if (pid == static_cast<std::uint32_t>(::getpid()) && !answers.session_of_this_process.empty()) {
      return sd_bus_reply_method_return(call, "o", answers.session_of_this_process.c_str());
    }
    return sd_bus_reply_method_errorf(call, "org.freedesktop.login1.NoSessionForPID",
                                      "PID %u does not belong to any known session", pid);
  }
  if (sd_bus_message_is_method_call(call, kManagerInterface, "GetSession") > 0) {
    const char* id = nullptr;
    sd_bus_message_read(call, "s", &id);
    const auto found = answers.sessions_by_id.find(id != nullptr ? id : "");
    if (found != answers.sessions_by_id.end()) {
      return sd_bus_reply_method_return(call, "o", found->second.c_str());
    }
    return sd_bus_reply_method_errorf(call, "org.freedesktop.login1.NoSuchSession",
                                      "No session '%s' known", id != nullptr ? id : "");
  }
  if (sd_bus_message_is_method_call(call, kManagerInterface, "GetUser") > 0) {
    std::uint32_t uid = 0;
    sd_bus_message_read(call, "u", &uid);
    if (uid == static_cast<std::uint32_t>(::getuid())) {
      return sd_bus_reply_method_return(call, "o", userPath().c_str());
    }
    return sd_bus_reply_method_errorf(call, "org.freedesktop.login1.NoSuchUser",
                                      "User ID %u is not logged in", uid);
  }
  if (sd_bus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get") > 0 &&
      userPath() == sd_bus_message_get_path(call)) {
    const char* interface = nullptr;
    const char* property = nullptr;
    sd_bus_message_read(call, "ss", &interface, &property);
    if (std::string_view(property != nullptr ? property : "") == "Display") {
      const std::string& session = answers.user_display_session;
      return sd_bus_reply_method_return(call, "v", "(so)", session.empty() ? "" : "c1",
                                        session.empty() ? "/" : session.c_str());
    }
  }
  return 0;  // not ours: the bus library answers "unknown method"
}

}  // namespace

std::unique_ptr<FakeLogin1> FakeLogin1::start(platform::MainLoop& loop, const std::string& address,
                                              std::string& error) {
  sd_bus* bus = connectTo(address, error);
  if (bus == nullptr) {
    return nullptr;
  }
  std::unique_ptr<FakeLogin1> fake(new FakeLogin1(loop, bus, address));
  // The manager's object and, below it, the user objects.
  int result = sd_bus_add_object(bus, nullptr, kManagerPath, &answerCall, fake.get());
  if (result >= 0) {
    result = sd_bus_add_fallback(bus, nullptr, (std::string(kManagerPath) + "/user").c_str(),
                                 &answerCall, fake.get());
  }
  if (result >= 0) {
    result = sd_bus_request_name(bus, kLogin1, 0);
  }
  if (result < 0) {
    error = std::string("cannot stand in for logind: ") + std::strerror(-result);
    return nullptr;
  }
  return fake;
}

FakeLogin1::FakeLogin1(platform::MainLoop& loop, sd_bus* bus, std::string address)
    : bus_(bus),
      address_(std::move(address)),
      watch_(std::make_unique<platform::SdBusWatch>(loop, bus, [](int) {})) {}

FakeLogin1::~FakeLogin1() {
  watch_.reset();
  sd_bus_close_unref(bus_);
}

void FakeLogin1::emitLock(const std::string& session_path) {
  sd_bus_emit_signal(bus_, session_path.c_str(), "org.freedesktop.login1.Session", "Lock", "");
  sd_bus_flush(bus_);
}

void FakeLogin1::emitPrepareForSleep(bool sleeping) {
  sd_bus_emit_signal(bus_, kManagerPath, kManagerInterface, "PrepareForSleep", "b",
                     static_cast<int>(sleeping));
  sd_bus_flush(bus_);
}

void FakeLogin1::emitLockFromImpostor(const std::string& session_path) {
  std::string error;
  sd_bus* impostor = connectTo(address_, error);
  if (impostor == nullptr) {
    return;
  }
  sd_bus_emit_signal(impostor, session_path.c_str(), "org.freedesktop.login1.Session", "Lock", "");
  // The bus answers after routing what came before on this connection.
  sd_bus_call_method(impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus", "GetId", nullptr, nullptr, "");
  sd_bus_flush_close_unref(impostor);
}

}  // namespace testing_support
