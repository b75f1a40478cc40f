#include "support/fake_browser.h"

namespace testing_support {

int FakeBrowser::answerHeld() {
  int ran = 0;
  while (!held.empty()) {
    auto reply = std::move(held.front());
    held.pop_front();
    reply();
    ++ran;
  }
  return ran;
}

void FakeBrowser::answer(std::function<void()> reply) {
  if (hold_requests) {
    held.push_back(std::move(reply));
  } else {
    reply();
  }
}

void FakeBrowser::dispatchToPage(const std::string& page_id, std::string_view name,
                                 const std::optional<util::Json>& user_info) {
  dispatches.push_back({page_id, std::string(name), user_info});
}

void FakeBrowser::reloadPage(const std::string& page_id) {
  actions.push_back("reload " + page_id);
}

void FakeBrowser::activateTab(const std::string& tab_id) {
  actions.push_back("activate " + tab_id);
}

void FakeBrowser::closeTab(const std::string& tab_id) {
  actions.push_back("close " + tab_id);
}

void FakeBrowser::evaluateInPopup(const std::string& script) {
  popup_scripts.push_back(script);
}

void FakeBrowser::resizePopover(int width, int height) {
  actions.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
}

void FakeBrowser::dismissPopover() {
  actions.push_back("popover.dismiss");
}

void FakeBrowser::showPopover(const std::string& window_id) {
  actions.push_back("popover.show " + window_id);
}

void FakeBrowser::activePageOfTab(const std::string& tab_id,
                                  std::function<void(std::optional<platform::Page>)> completion) {
  answer([this, tab_id, completion = std::move(completion)] {
    const auto pages = pages_of_tab.find(tab_id);
    if (pages == pages_of_tab.end() || pages->second.empty()) {
      completion(std::nullopt);
    } else {
      completion(platform::Page(pages->second.front(), tab_id, *this));
    }
  });
}

void FakeBrowser::pagesOfTab(const std::string& tab_id,
                             std::function<void(std::vector<platform::Page>)> completion) {
  answer([this, tab_id, completion = std::move(completion)] {
    std::vector<platform::Page> result;
    if (const auto pages = pages_of_tab.find(tab_id); pages != pages_of_tab.end()) {
      for (const auto& id : pages->second) {
        result.emplace_back(id, tab_id, *this);
      }
    }
    completion(std::move(result));
  });
}

void FakeBrowser::windowOfTab(const std::string& tab_id,
                              std::function<void(std::optional<platform::Window>)> completion) {
  answer([this, tab_id, completion = std::move(completion)] {
    const auto window = window_of_tab.find(tab_id);
    completion(window == window_of_tab.end()
                   ? std::nullopt
                   : std::optional<platform::Window>(platform::Window(window->second, *this)));
  });
}

void FakeBrowser::activeWindow(std::function<void(std::optional<platform::Window>)> completion) {
  answer([this, completion = std::move(completion)] {
    completion(active_window
                   ? std::optional<platform::Window>(platform::Window(*active_window, *this))
                   : std::nullopt);
  });
}

void FakeBrowser::openTab(const std::string& window_id, const std::string& url, bool active,
                          std::function<void(std::optional<platform::Tab>)> completion) {
  actions.push_back("openTab " + window_id + " " + url + (active ? " active" : ""));
  answer([this, window_id, completion = std::move(completion)] {
    const std::string tab_id = "tab-" + std::to_string(next_tab_++);
    window_of_tab[tab_id] = window_id;
    completion(platform::Tab(tab_id, *this));
  });
}

void FakeBrowser::extensionBaseURI(std::function<void(std::string)> completion) {
  answer([this, completion = std::move(completion)] { completion(base_uri); });
}

}  // namespace testing_support
