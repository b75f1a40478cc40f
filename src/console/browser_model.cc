#include "console/browser_model.h"

namespace console {

BrowserModel::BrowserModel() {
  active_window_ = "window-" + std::to_string(next_id_++);
  newTab(active_window_);
}

std::string BrowserModel::newTab(const std::string& window) {
  const std::string tab = "tab-" + std::to_string(next_id_++);
  const std::string page = "page-" + std::to_string(next_id_++);
  tab_window_[tab] = window;
  tab_pages_[tab] = {page};
  page_tab_[page] = tab;
  current_page_ = page;
  return tab;
}

std::string BrowserModel::openTab() {
  return newTab(active_window_);
}

std::string BrowserModel::navigate() {
  const std::string tab = currentTab();
  const std::string page = "page-" + std::to_string(next_id_++);
  tab_pages_[tab] = {page};
  page_tab_[page] = tab;
  current_page_ = page;
  return page;
}

util::Json BrowserModel::answer(const util::Json& request) {
  const std::string op = request.value("op", "");
  const std::string tab = request.value("tab", "");
  if (op == "tab.activePage") {
    const auto pages = tab_pages_.find(tab);
    return pages == tab_pages_.end() || pages->second.empty() ? util::Json()
                                                              : util::Json(pages->second.front());
  }
  if (op == "tab.pages") {
    const auto pages = tab_pages_.find(tab);
    return pages == tab_pages_.end() ? util::Json::array() : util::Json(pages->second);
  }
  if (op == "tab.window") {
    const auto window = tab_window_.find(tab);
    return window == tab_window_.end() ? util::Json() : util::Json(window->second);
  }
  if (op == "app.activeWindow") {
    return active_window_;
  }
  if (op == "window.openTab") {
    return newTab(request.value("window", active_window_));
  }
  if (op == "extension.baseURI") {
    return kBaseURI;
  }
  return util::Json();
}

}  // namespace console
