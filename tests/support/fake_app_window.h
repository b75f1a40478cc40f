#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostapp/app_window.h"

namespace testing_support {

// The host app's window in memory: every load, script and presentation is recorded in order
// as one line ("page KvLoading.html", "url https://...", "script ...", "present").
class FakeAppWindow final : public hostapp::AppWindow {
 public:
  bool loadPage(std::string_view name) override {
    const bool known = name == hostapp::kLoadingPage || name == hostapp::kInstructionsPage;
    if (known) {
      events.push_back("page " + std::string(name));
    }
    return known;
  }
  void loadUrl(const std::string& url) override { events.push_back("url " + url); }
  void runScript(const std::string& script) override { events.push_back("script " + script); }
  void present() override { events.push_back("present"); }

  // The last page or address loaded, or "".
  std::string shown() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->starts_with("page ") || it->starts_with("url ")) {
        return *it;
      }
    }
    return "";
  }

  std::vector<std::string> events;
};

}  // namespace testing_support
