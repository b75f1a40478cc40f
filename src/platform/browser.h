#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace platform {

class Page;
class Tab;
class Window;

// The browser as the extension sees it: the pages, tabs and windows behind the bridge and the
// popup page. Identifiers are opaque strings chosen by the browser side. Completions run on
// the main loop; a request the browser never answers never calls its completion.
// The real implementation is BridgeBrowser; tests use FakeBrowser.
class Browser {
 public:
  virtual ~Browser() = default;

  // Fire-and-forget actions.
  virtual void dispatchToPage(const std::string& page_id, std::string_view name,
                              const std::optional<util::Json>& user_info) = 0;
  virtual void reloadPage(const std::string& page_id) = 0;
  virtual void activateTab(const std::string& tab_id) = 0;
  virtual void closeTab(const std::string& tab_id) = 0;
  virtual void evaluateInPopup(const std::string& script) = 0;
  virtual void resizePopover(int width, int height) = 0;
  virtual void dismissPopover() = 0;
  virtual void showPopover(const std::string& window_id) = 0;

  // Requests answered later by the browser side.
  virtual void activePageOfTab(const std::string& tab_id,
                               std::function<void(std::optional<Page>)> completion) = 0;
  virtual void pagesOfTab(const std::string& tab_id,
                          std::function<void(std::vector<Page>)> completion) = 0;
  virtual void windowOfTab(const std::string& tab_id,
                           std::function<void(std::optional<Window>)> completion) = 0;
  virtual void activeWindow(std::function<void(std::optional<Window>)> completion) = 0;
  virtual void openTab(const std::string& window_id, const std::string& url, bool active,
                       std::function<void(std::optional<Tab>)> completion) = 0;
  // The extension's base URI, ending in "/".
  virtual void extensionBaseURI(std::function<void(std::string)> completion) = 0;
};

// A browser tab. Tabs are compared by identity, which is their identifier.
class Tab {
 public:
  Tab(std::string id, Browser& browser) : id_(std::move(id)), browser_(&browser) {}

  const std::string& id() const { return id_; }

  void getActivePage(std::function<void(std::optional<Page>)> completion) const;
  void getPages(std::function<void(std::vector<Page>)> completion) const;
  void getContainingWindow(std::function<void(std::optional<Window>)> completion) const;
  void activate() const;
  void close() const;

  friend bool operator==(const Tab& a, const Tab& b) { return a.id_ == b.id_; }

 private:
  std::string id_;
  Browser* browser_;
};

// One document in a tab. After the tab navigates, its new document is a new page; messages to
// the old one are dropped by the browser side.
class Page {
 public:
  Page(std::string id, std::string tab_id, Browser& browser)
      : id_(std::move(id)), tab_id_(std::move(tab_id)), browser_(&browser) {}

  const std::string& id() const { return id_; }
  const std::string& tabId() const { return tab_id_; }

  // Hands `name` and the optional payload to the content scripts of this page.
  void dispatchMessage(std::string_view name, const std::optional<util::Json>& user_info) const;
  // The tab that holds this page; the completion runs before this call returns.
  void getContainingTab(const std::function<void(Tab)>& completion) const;
  void reload() const;

  friend bool operator==(const Page& a, const Page& b) { return a.id_ == b.id_; }

 private:
  std::string id_;
  std::string tab_id_;
  Browser* browser_;
};

// A browser window.
class Window {
 public:
  Window(std::string id, Browser& browser) : id_(std::move(id)), browser_(&browser) {}

  const std::string& id() const { return id_; }

  void openTab(const std::string& url, bool active,
               std::function<void(std::optional<Tab>)> completion) const;
  // Opens the extension's popup from the toolbar item of this window.
  void showPopover() const;

  friend bool operator==(const Window& a, const Window& b) { return a.id_ == b.id_; }

 private:
  std::string id_;
  Browser* browser_;
};

}  // namespace platform

template <>
struct std::hash<platform::Tab> {
  std::size_t operator()(const platform::Tab& tab) const noexcept {
    return std::hash<std::string>{}(tab.id());
  }
};
