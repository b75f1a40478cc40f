#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser.h"

namespace testing_support {

// A browser in memory: records what the extension sends and answers requests from plain maps.
// Requests are answered at once unless `hold_requests` is set, in which case they wait in
// `held` until the test calls `answerHeld()`.
class FakeBrowser final : public platform::Browser {
 public:
  struct Dispatch {
    std::string page;
    std::string name;
    std::optional<util::Json> user_info;
  };

  // State the test sets up.
  std::map<std::string, std::string> window_of_tab;  // tab -> window
  std::map<std::string, std::vector<std::string>> pages_of_tab;
  std::optional<std::string> active_window;
  std::string base_uri = "fake-extension://keyrona/";
  bool hold_requests = false;

  // What the extension did.
  std::vector<Dispatch> dispatches;
  std::vector<std::string> actions;  // e.g. "reload p1", "popover.show w1", "resize 400x600"
  std::vector<std::string> popup_scripts;
  std::deque<std::function<void()>> held;

  platform::Page page(const std::string& page_id, const std::string& tab_id) {
    return platform::Page(page_id, tab_id, *this);
  }
  platform::Tab tab(const std::string& tab_id) { return platform::Tab(tab_id, *this); }

  // Runs the held request completions in order; returns how many ran.
  int answerHeld();

  void dispatchToPage(const std::string& page_id, std::string_view name,
                      const std::optional<util::Json>& user_info) override;
  void reloadPage(const std::string& page_id) override;
  void activateTab(const std::string& tab_id) override;
  void closeTab(const std::string& tab_id) override;
  void evaluateInPopup(const std::string& script) override;
  void resizePopover(int width, int height) override;
  void dismissPopover() override;
  void showPopover(const std::string& window_id) override;

  void activePageOfTab(const std::string& tab_id,
                       std::function<void(std::optional<platform::Page>)> completion) override;
  void pagesOfTab(const std::string& tab_id,
                  std::function<void(std::vector<platform::Page>)> completion) override;
  void windowOfTab(const std::string& tab_id,
                   std::function<void(std::optional<platform::Window>)> completion) override;
  void activeWindow(std::function<void(std::optional<platform::Window>)> completion) override;
  void openTab(const std::string& window_id, const std::string& url, bool active,
               std::function<void(std::optional<platform::Tab>)> completion) override;
  void extensionBaseURI(std::function<void(std::string)> completion) override;

 private:
  void answer(std::function<void()> reply);
  int next_tab_ = 100;
};

}  // namespace testing_support
