#include "platform/xcb_pasteboard.h"

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "util/secure_wipe.h"

namespace platform {
namespace {

// How long copySecret and clear wait for the display before they give up.
constexpr auto kDisplayTimeout = std::chrono::seconds(5);
// The fields of a ChangeProperty request before its data, with the longer length field of
// BIG-REQUESTS.
constexpr std::size_t kChangePropertyHeaderBytes = 28;
constexpr std::string_view kSecretHint = "secret";

enum class AtomName : std::size_t {
  clipboard,
  targets,
  timestamp,
  utf8String,
  textPlainUtf8,
  text,
  passwordManagerHint,
  timeProbe,  // the property of our window appended to for the server's time
  count,
};

constexpr std::array<std::string_view, static_cast<std::size_t>(AtomName::count)> kAtomNames = {
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "UTF8_STRING",
    "text/plain;charset=utf-8",
    "TEXT",
    "x-kde-passwordManagerHint",
    "_KEYRONA_TIME_PROBE",
};

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

struct XcbPasteboard::Impl {
  // What the main thread asks the X thread to do at the server time of its next probe.
  enum class Command { none, copy, clear };

  Impl(Log& log_to, xcb_connection_t* connection_to) : log(log_to), connection(connection_to) {}

  ~Impl() {
    if (x_thread.joinable()) {
      // The X thread waits in xcb_wait_for_event; a shut-down socket reads end-of-file, which
      // fails the connection and ends the wait. The server drops our ownership with the
      // connection.
      ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
      x_thread.join();
    }
    util::wipe(text);
    util::wipe(command_text);
    xcb_disconnect(connection);
  }

  xcb_atom_t atom(AtomName name) const { return atoms[static_cast<std::size_t>(name)]; }

  // Main thread: hands `next` to the X thread and waits until it has been carried out. False
  // when the display is gone or did not answer in time.
  bool run(Command next, const std::string& next_text = {}) {
    std::unique_lock lock(mutex);
    if (connection_lost) {
      return false;
    }
    util::wipe(command_text);
    command = next;
    command_text = next_text;
    const std::uint64_t id = ++commands_sent;
    lock.unlock();
    // The PropertyNotify of this zero-length append carries the server's time to the X
    // thread, which carries out the command with it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, atom(AtomName::timeProbe),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    lock.lock();
    const bool done = command_done.wait_for(lock, kDisplayTimeout,
                                            [&] { return commands_done >= id || connection_lost; });
    return done && !connection_lost;
  }

  // X thread from here on.
  void serve() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
      handle(*event);
      std::free(event);
    }
    std::lock_guard lock(mutex);
    connection_lost = true;
    util::wipe(text);
    util::wipe(command_text);
    command_done.notify_all();
  }

  void handle(const xcb_generic_event_t& event) {
    switch (event.response_type & ~0x80) {
      case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == window && notify.atom == atom(AtomName::timeProbe) &&
            notify.state == XCB_PROPERTY_NEW_VALUE) {
          carryOutCommand(notify.time);
        }
        break;
      }
      case XCB_SELECTION_REQUEST:
        answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        break;
      case XCB_SELECTION_CLEAR: {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        if (clear.owner == window && clear.selection == atom(AtomName::clipboard)) {
          std::lock_guard lock(mutex);
          util::wipe(text);
        }
        break;
      }
      default:
        // Errors among them: a requestor may close its window before our answer arrives.
        break;
    }
  }

  void carryOutCommand(xcb_timestamp_t time) {
    std::unique_lock lock(mutex);
    const Command taken = std::exchange(command, Command::none);
    const std::uint64_t id = commands_sent;
    if (taken == Command::copy) {
      lock.unlock();
      xcb_set_selection_owner(connection, window, atom(AtomName::clipboard), time);
      const bool ours = clipboardOwner() == window;
      lock.lock();
      util::wipe(text);
      if (ours) {
        text = command_text;
        owned_since = time;
      }
      util::wipe(command_text);
      last_copy_refused = !ours;
    } else if (taken == Command::clear && text) {
      util::wipe(text);
      const xcb_timestamp_t since = owned_since;
      lock.unlock();
      // With the time we took it at: if another program has taken it since, the server
      // ignores this.
      xcb_set_selection_owner(connection, XCB_NONE, atom(AtomName::clipboard), since);
      clipboardOwner();  // a round trip: the server has processed the release
      lock.lock();
    }
    commands_done = id;
    command_done.notify_all();
  }

  xcb_window_t clipboardOwner() {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(AtomName::clipboard)), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
  }

  void answer(const xcb_selection_request_event_t& request) {
    // Requestors from before ICCCM 2.0 leave the property out and mean the target's name.
    xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (!putOnRequestor(request.requestor, property, request.target, request.selection)) {
      property = XCB_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // xcb_send_event sends 32 bytes, more than the event's struct holds.
    std::array<char, 32> event{};
    std::memcpy(event.data(), &notify, sizeof notify);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.data());
    xcb_flush(connection);
  }

  // Writes what `target` asks for into the requestor's property; false when we have nothing
  // for it.
  bool putOnRequestor(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target,
                      xcb_atom_t selection) {
    std::lock_guard lock(mutex);
    if (selection != atom(AtomName::clipboard) || !text) {
      return false;
    }
    const bool ascii = isAscii(*text);
    if (target == atom(AtomName::targets)) {
      std::vector<xcb_atom_t> offered = {
          atom(AtomName::targets),    atom(AtomName::timestamp),
          atom(AtomName::utf8String), atom(AtomName::textPlainUtf8),
          atom(AtomName::text),       atom(AtomName::passwordManagerHint)};
      if (ascii) {
        offered.push_back(XCB_ATOM_STRING);
      }
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(offered.size()), offered.data());
      return true;
    }
    if (target == atom(AtomName::timestamp)) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER,
                          32, 1, &owned_since);
      return true;
    }
    if (target == atom(AtomName::passwordManagerHint)) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                          static_cast<std::uint32_t>(kSecretHint.size()), kSecretHint.data());
      return true;
    }
    xcb_atom_t type = XCB_NONE;
    if (target == atom(AtomName::utf8String) || target == atom(AtomName::text)) {
      type = atom(AtomName::utf8String);  // TEXT leaves the encoding to the owner
    } else if (target == atom(AtomName::textPlainUtf8)) {
      type = target;
    } else if (target == XCB_ATOM_STRING && ascii) {
      type = XCB_ATOM_STRING;  // Latin-1, of which ASCII is a part
    } else {
      return false;  // MULTIPLE among them
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        static_cast<std::uint32_t>(text->size()), text->data());
    return true;
  }

  Log& log;
  xcb_connection_t* const connection;
  xcb_window_t window = XCB_NONE;
  std::array<xcb_atom_t, kAtomNames.size()> atoms{};
  std::size_t largest_text = 0;
  // Main thread only: each of these is logged once.
  bool reported_too_large = false;
  bool reported_no_display = false;

  std::mutex mutex;
  std::condition_variable command_done;
  // Under `mutex`: the main thread's command and how far the X thread has got with them.
  Command command = Command::none;
  std::string command_text;
  std::uint64_t commands_sent = 0;
  std::uint64_t commands_done = 0;
  bool last_copy_refused = false;
  bool connection_lost = false;
  // Under `mutex`, changed by the X thread: the text we serve while the clipboard is ours,
  // and since when it is.
  std::optional<std::string> text;
  xcb_timestamp_t owned_since = XCB_CURRENT_TIME;

  std::thread x_thread;
};

std::unique_ptr<XcbPasteboard> XcbPasteboard::connect(Log& log, const char* display) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen_number);
  auto impl = std::make_unique<Impl>(log, connection);
  if (xcb_connection_has_error(connection) != 0) {
    return nullptr;
  }
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screen.rem > 0; ++i) {
    xcb_screen_next(&screen);
  }
  if (screen.rem == 0) {
    return nullptr;
  }

  impl->window = xcb_generate_id(connection);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  const xcb_void_cookie_t created = xcb_create_window_checked(
      connection, XCB_COPY_FROM_PARENT, impl->window, screen.data->root, 0, 0, 1, 1, 0,
      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> interned{};
  for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
    interned[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kAtomNames[i].size()),
                                  kAtomNames[i].data());
  }
  bool complete = true;
  for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, interned[i], nullptr);
    complete = complete && reply != nullptr;
    impl->atoms[i] = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
  }
  if (xcb_generic_error_t* error = xcb_request_check(connection, created)) {
    std::free(error);
    return nullptr;
  }
  if (!complete) {
    return nullptr;
  }
  // In units of four bytes; with BIG-REQUESTS when the server has it.
  const std::size_t request_bytes =
      static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4;
  impl->largest_text =
      request_bytes > kChangePropertyHeaderBytes ? request_bytes - kChangePropertyHeaderBytes : 0;
  impl->x_thread = std::thread(&Impl::serve, impl.get());
  return std::unique_ptr<XcbPasteboard>(new XcbPasteboard(std::move(impl)));
}

XcbPasteboard::XcbPasteboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XcbPasteboard::~XcbPasteboard() = default;

void XcbPasteboard::copySecret(const std::string& text) {
  if (text.size() > impl_->largest_text) {
    if (!impl_->reported_too_large) {
      impl_->reported_too_large = true;
      impl_->log.line("clipboard: a text of " + std::to_string(text.size()) +
                      " bytes is more than the X display takes in one request (" +
                      std::to_string(impl_->largest_text) +
                      " bytes); not copied, the clipboard is cleared instead");
    }
    clear();
    return;
  }
  if (!impl_->run(Impl::Command::copy, text)) {
    if (!impl_->reported_no_display) {
      impl_->reported_no_display = true;
      impl_->log.line("clipboard: the X display is gone or does not answer; nothing was copied");
    }
    return;
  }
  bool refused = false;
  {
    std::lock_guard lock(impl_->mutex);
    refused = impl_->last_copy_refused;
  }
  if (refused) {
    impl_->log.line("clipboard: the X display kept another program's newer text; not copied");
  }
}

std::optional<std::string> XcbPasteboard::currentText() {
  std::lock_guard lock(impl_->mutex);
  return impl_->text;
}

void XcbPasteboard::clear() {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->text) {
      return;
    }
  }
  impl_->run(Impl::Command::clear);
}

}  // namespace platform
