/*
 * Turns logind's signals on the system bus into lock events for the main loop. Impl::start opens
 * the bus, subscribes to PrepareForSleep and to every session's Lock, and then starts a chain of
 * asynchronous look-ups in which each reply handler sends the next call, until follow or
 * giveUpSession ends it. All handlers run inside sd_bus_process, which SdBusWatch calls on the
 * main loop, and get the Impl as userdata. session_path stays empty until follow sets it, so Lock
 * signals that arrive before then are ignored while sleep is already heard. Events reach the
 * client through posted tasks that hold only a weak pointer.
 */
#include "platform/sdbus_desktop_lock_monitor.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/sd_bus_watch.h"

namespace platform {
namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr const char* kUserInterface = "org.freedesktop.login1.User";
constexpr std::string_view kNoScreenLock = ": the vault does not lock with the screen";

std::string describe(int error) {
  // sd-bus reports failures as negated errno values, for example -2, which strerror needs as 2; a
  // positive value is passed through unchanged.
  return std::strerror(error < 0 ? -error : error);
}

// The object path a method reply carries, or empty for an error reply or an unreadable one.
std::string replyPath(sd_bus_message* reply) {
  const char* path = nullptr;
  // A null name matches an error reply of any kind. An error reply carries no "o" to read, so it
  // is checked first.
  if (sd_bus_message_is_method_error(reply, nullptr) != 0 ||
      sd_bus_message_read(reply, "o", &path) < 0 || path == nullptr) {
    return {};
  }
  return path;
}

}  // namespace

// Built by make_shared in the monitor's constructor, so weak_from_this in report yields a usable
// weak pointer.
struct SdBusDesktopLockMonitor::Impl : std::enable_shared_from_this<Impl> {
  Impl(MainLoop& main_loop, Log& log_to, std::string session)
      : loop(main_loop), log(log_to), session_id(std::move(session)) {}

  ~Impl() {
    // The watch goes first because SdBusWatch must be destroyed before the connection it drives is
    // closed.
    watch.reset();
    if (bus != nullptr) {
      sd_bus_close_unref(bus);
    }
  }

  void start() {
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
      // Left null so that the destructor does not close a bus that was never opened.
      bus = nullptr;
      log.line("desktop lock: no system bus (" + describe(result) +
               "): the vault locks neither with the screen nor before sleep");
      return;
    }
    // Matches first: the bus handles a connection's messages in order, so both are in place
    // by the time the session's look-up is answered.
    result = sd_bus_match_signal_async(bus, nullptr, kLogin1, kManagerPath, kManagerInterface,
                                       "PrepareForSleep", &Impl::onPrepareForSleep, nullptr, this);
    // Each step runs only if the one before it succeeded, so the first negative result is the one
    // logged below.
    if (result >= 0) {
      result = sd_bus_match_signal_async(bus, nullptr, kLogin1, nullptr, kSessionInterface, "Lock",
                                         &Impl::onLock, nullptr, this);
    }
    if (result >= 0) {
      // getpid is converted to the 32-bit unsigned type that the "u" signature reads.
      result = sd_bus_call_method_async(bus, nullptr, kLogin1, kManagerPath, kManagerInterface,
                                        "GetSessionByPID", &Impl::onSessionByPid, this, "u",
                                        static_cast<std::uint32_t>(::getpid()));
    }
    if (result < 0) {
      log.line("desktop lock: cannot listen on the system bus (" + describe(result) +
               "): the vault locks neither with the screen nor before sleep");
      return;
    }
    // The lambda captures this; that is sound because the Impl owns the watch and resets it before
    // anything else in its destructor.
    watch = std::make_unique<SdBusWatch>(loop, bus, [this](int error) {
      log.line("desktop lock: the system bus connection is lost (" + describe(error) +
               "): the vault no longer locks with the screen or before sleep");
    });
  }

  void report(Event event) {
    // The event is delivered on a later task rather than from inside sd_bus_process. If the
    // monitor is destroyed in between, the weak pointer fails to lock and the event is dropped.
    loop.post([weak = weak_from_this(), event] {
      if (auto self = weak.lock()) {
        self->on_event(event);
      }
    });
  }

  void follow(std::string path) {
    session_path = std::move(path);
    log.line("desktop lock: following login session " + session_path);
  }

  void giveUpSession() {
    log.line("desktop lock: no login session found for this process" + std::string(kNoScreenLock) +
             ", only before sleep");
  }

  // The look-up, step by step: by process, by XDG_SESSION_ID, the user's graphical session.
  static int onSessionByPid(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    // The chain runs GetSessionByPID, then GetSession(session_id) if an id is set, then
    // GetUser(uid) and its Display property. An error at any step moves on to the next one.
    if (std::string path = replyPath(reply); !path.empty()) {
      self->follow(std::move(path));
    } else if (!self->session_id.empty()) {
      // session_id is a const member, so the pointer from c_str stays valid while the call is
      // being built.
      self->call(kManagerPath, kManagerInterface, "GetSession", &Impl::onSessionById, "s",
                 self->session_id.c_str());
    } else {
      self->askForUser();
    }
    return 0;
  }

  static int onSessionById(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    if (std::string path = replyPath(reply); !path.empty()) {
      self->follow(std::move(path));
    } else {
      self->askForUser();
    }
    return 0;
  }

  void askForUser() {
    call(kManagerPath, kManagerInterface, "GetUser", &Impl::onUser, "u",
         static_cast<std::uint32_t>(::getuid()));
  }

  static int onUser(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    const std::string user_path = replyPath(reply);
    if (user_path.empty()) {
      self->giveUpSession();
    } else {
      self->call(user_path.c_str(), "org.freedesktop.DBus.Properties", "Get", &Impl::onUserDisplay,
                 "ss", kUserInterface, "Display");
    }
    return 0;
  }

  static int onUserDisplay(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    const char* id = nullptr;
    const char* path = nullptr;
    // A user without a graphical session has ("", "/").
    if (sd_bus_message_is_method_error(reply, nullptr) == 0 &&
        sd_bus_message_read(reply, "v", "(so)", &id, &path) >= 0 && path != nullptr &&
        std::string_view(path) != "/") {
      // The Display variant holds a session id and its object path; only the path is kept.
      self->follow(path);
    } else {
      self->giveUpSession();
    }
    return 0;
  }

  template <typename... Arguments>
  void call(const char* path, const char* interface, const char* member,
            sd_bus_message_handler_t on_reply, const char* types, Arguments... arguments) {
    // If the call cannot be sent, the look-up ends the same way as when no session is found.
    const int result = sd_bus_call_method_async(bus, nullptr, kLogin1, path, interface, member,
                                                on_reply, this, types, arguments...);
    if (result < 0) {
      giveUpSession();
    }
  }

  static int onLock(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    const char* path = sd_bus_message_get_path(signal);
    // The match covers Lock on every session object, so the signal's own path decides whether it
    // concerns ours.
    if (!self->session_path.empty() && path != nullptr && self->session_path == path) {
      self->report(Event::screenLocked);
    }
    return 0;
  }

  static int onPrepareForSleep(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Impl*>(userdata);
    int sleeping = 0;
    // PrepareForSleep(false) says the machine woke up.
    if (sd_bus_message_read(signal, "b", &sleeping) >= 0 && sleeping != 0) {
      // Read as an int, which is the C type sd-bus uses for "b".
      self->report(Event::goingToSleep);
    }
    return 0;
  }

  MainLoop& loop;
  Log& log;
  const std::string session_id;
  // start sets this before Impl::start subscribes, so it exists before any signal can be handled.
  std::function<void(Event)> on_event;
  sd_bus* bus = nullptr;
  std::unique_ptr<SdBusWatch> watch;
  std::string session_path;  // empty until the look-up has found it
};

SdBusDesktopLockMonitor::SdBusDesktopLockMonitor(MainLoop& loop, Log& log, std::string session_id)
    : impl_(std::make_shared<Impl>(loop, log, std::move(session_id))) {}

SdBusDesktopLockMonitor::~SdBusDesktopLockMonitor() = default;

void SdBusDesktopLockMonitor::start(std::function<void(Event)> on_event) {
  // A non-empty callback marks the monitor as started, so a second call to start does nothing.
  if (impl_->on_event) {
    return;
  }
  impl_->on_event = std::move(on_event);
  impl_->start();
}

}  // namespace platform
