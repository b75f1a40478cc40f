#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/browser_model.h"
#include "console/host_process.h"
#include "util/json.h"

namespace console {

// Plays the browser for a native-messaging host (docs/browser-bridge.md): starts the host as a
// child, sends it frames, joins its chunked messages, answers its requests from a simulated
// browser and queues every message it sends. Used by keyrona-console and the end-to-end tests.
// A reader thread receives; `on_message` runs on that thread.
class BridgeClient {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    HostProcess::Options host;
    // Called for every whole message from the host, requests included, in order.
    std::function<void(const util::Json& message)> on_message;
    // Called for every line the host writes to stderr (only when it is captured).
    std::function<void(const std::string& line)> on_log_line;
  };

  static std::unique_ptr<BridgeClient> start(Options options, std::string& error);
  ~BridgeClient();
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  bool sendFrame(const util::Json& frame);
  // Raw bytes, framing included: for feeding the host malformed input.
  bool sendRaw(std::string_view bytes);
  // A content script of `page` (the current page when empty) sends `name`.
  bool sendPageMessage(const std::string& name, const std::optional<util::Json>& user_info,
                       const std::string& page = "");
  // The popup page posts a command to its "popup" handler.
  bool sendPopupCommand(const std::string& name, const std::optional<util::Json>& data);
  // The popup page posts `body` to its "print" handler.
  bool sendPopupPrint(const util::Json& body);

  // Waits up to `timeout` for a queued message that `match` accepts, removes it from the queue
  // and returns it. Messages it passes over stay queued.
  std::optional<util::Json> waitFor(const std::function<bool(const util::Json&)>& match,
                                    std::chrono::milliseconds timeout);
  // A "page.dispatch" named `name`.
  std::optional<util::Json> waitForDispatch(const std::string& name,
                                            std::chrono::milliseconds timeout);
  // Removes and returns every queued message.
  std::vector<util::Json> takeAll();
  // Waits up to `timeout` for a stderr line containing `text` (stderr must be captured).
  bool waitForLogLine(const std::string& text, std::chrono::milliseconds timeout);
  // The same, among the lines from number `first` on (0 is the first line the host wrote).
  bool waitForLogLine(const std::string& text, std::size_t first,
                      std::chrono::milliseconds timeout);
  std::vector<std::string> logLines();

  // Waits until the host has sent nothing for `quiet` (at most `limit`): for a tool that
  // ends its input and wants the answers to requests already under way.
  void waitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

  // Closes the host's input and waits until it has written its last frame and exited.
  int closeAndWait();
  bool hostExited();
  // The host's process id, for looking at it from outside (/proc).
  pid_t hostPid() const { return process_.pid(); }

  std::string currentPage();
  std::string currentTab();
  // Opens a new tab (with one page, now current); returns the page.
  std::string openTab();
  // The current tab navigates to a new document; returns its page.
  std::string navigate();

 private:
  explicit BridgeClient(Options options, HostProcess process);
  void readFrames();
  void readLog();
  void deliver(util::Json message);

  Options options_;
  HostProcess process_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<util::Json> queue_;
  std::vector<std::string> log_lines_;
  BrowserModel model_;
  Clock::time_point last_message_ = Clock::now();
  bool output_ended_ = false;
  bool log_ended_ = false;
  std::thread reader_;
  std::thread log_reader_;
};

}  // namespace console
