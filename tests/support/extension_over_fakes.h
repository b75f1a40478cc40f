#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "platform/task_poster.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/fake_pasteboard.h"
#include "support/manual_clock.h"
#include "support/null_log.h"
#include "support/recording_host_app.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"

namespace platform {
class Bridge;
}
namespace extension {
class BrowserEvents;
class ExtensionComponents;
}  // namespace extension
namespace session {
class UserSession;
}

namespace testing_support {

// keyrona-extension's object graph behind the host's end of the bridge, in one process and
// without threads: bytes go in through Bridge and BrowserEvents to the router, with a real
// store in a temporary directory behind it and a signed-in user. Requests to the servers are
// kept and never answered; what the extension sends the browser lands in FakeBrowser, frames
// it writes are dropped. For fuzzing and benchmarks of the whole path of a frame.
class ExtensionOverFakes {
 public:
  ExtensionOverFakes();
  ~ExtensionOverFakes();

  // Bytes from the browser, framing included; then every task they posted to the main loop.
  void receive(std::string_view bytes);

  FakeBrowser& browser() { return browser_; }

 private:
  class QueuedTasks final : public platform::TaskPoster {
   public:
    void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    std::deque<std::function<void()>> tasks;
  };
  class KeptRequests final : public net::HttpClient {
   public:
    void send(net::HttpRequest, Completion) override { ++requests; }
    int requests = 0;
  };
  class DroppedFrames;

  TempDir dir_;
  FakeBrowser browser_;
  NullLog log_;
  FakeNerovaAuth auth_;
  std::unique_ptr<session::UserSession> user_session_;
  KeptRequests http_;
  SettableReachability reachability_;
  QueuedTasks main_loop_;
  RecordingHostApp host_app_;
  ManualClock clock_;
  FakePasteboard pasteboard_;
  std::unique_ptr<extension::ExtensionComponents> components_;
  std::unique_ptr<DroppedFrames> sink_;
  std::unique_ptr<platform::Bridge> bridge_;
  std::unique_ptr<extension::BrowserEvents> events_;
};

}  // namespace testing_support
