#include "support/extension_over_fakes.h"

#include "extension/core/browser_events.h"
#include "extension/extension_components.h"
#include "platform/bridge.h"
#include "session/user_session.h"

namespace testing_support {

class ExtensionOverFakes::DroppedFrames final : public platform::FrameSink {
 public:
  void writeFrame(std::string_view) override {}
};

ExtensionOverFakes::ExtensionOverFakes() {
  auth_.token = "fake-access-token";
  auth_.current_user =
      session::CurrentUser{.email = "ann@example.test", .name = "Ann", .profile_image_data = {}};
  browser_.window_of_tab = {{"t1", "w1"}};
  browser_.pages_of_tab = {{"t1", {"p1"}}};
  browser_.active_window = "w1";
  user_session_ = std::make_unique<session::UserSession>(auth_, session::UserSession::Program{});
  components_ = std::make_unique<extension::ExtensionComponents>(
      browser_, log_, dir_.path(),
      extension::ServerAccess{.user_session = *user_session_,
                              .http = http_,
                              .reachability = reachability_,
                              .api_base_url = "https://api.test"},
      extension::HostServices{.main_loop = main_loop_,
                              .host_app = host_app_,
                              .timers = clock_.timerMaker(),
                              .pasteboard = pasteboard_});
  sink_ = std::make_unique<DroppedFrames>();
  bridge_ = std::make_unique<platform::Bridge>(*sink_, log_);
  events_ =
      std::make_unique<extension::BrowserEvents>(components_->handler(), *bridge_, browser_, log_);
  bridge_->setListener(events_.get());
}

ExtensionOverFakes::~ExtensionOverFakes() = default;

void ExtensionOverFakes::receive(std::string_view bytes) {
  bridge_->receive(bytes);
  // A task may post more; a bound keeps a loop of them from hanging the caller.
  for (int ran = 0; !main_loop_.tasks.empty() && ran < 10'000; ++ran) {
    auto task = std::move(main_loop_.tasks.front());
    main_loop_.tasks.pop_front();
    task();
  }
  browser_.dispatches.clear();
  browser_.actions.clear();
  browser_.popup_scripts.clear();
  browser_.answerHeld();
}

}  // namespace testing_support
