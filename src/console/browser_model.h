#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/json.h"

namespace console {

// The simulated browser behind the console: windows holding tabs holding pages. It starts with
// one window, one tab and one page, and answers the host's requests from that state.
class BrowserModel {
 public:
  static constexpr const char* kBaseURI = "keyrona-console://extension/";

  BrowserModel();

  // The result of a host "request" frame (null when there is nothing to answer with).
  util::Json answer(const util::Json& request);

  const std::string& currentPage() const { return current_page_; }
  const std::string& currentTab() const { return tabOfPage(current_page_); }
  // Opens a new tab with one page in the current window and makes that page current.
  std::string openTab();
  // The tab navigates: its document becomes a new page, which is current.
  std::string navigate();
  const std::string& tabOfPage(const std::string& page) const { return page_tab_.at(page); }

 private:
  std::string newTab(const std::string& window);

  int next_id_ = 1;
  std::string active_window_;
  std::map<std::string, std::string> tab_window_;
  std::map<std::string, std::vector<std::string>> tab_pages_;
  std::map<std::string, std::string> page_tab_;
  std::string current_page_;
};

}  // namespace console
