#include "platform/bridge_browser.h"

namespace platform {
namespace {

std::optional<std::string> nonEmptyString(const util::Json& value) {
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    return value.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

void BridgeBrowser::dispatchToPage(const std::string& page_id, std::string_view name,
                                   const std::optional<util::Json>& user_info) {
  util::Json frame = {{"type", "page.dispatch"}, {"page", page_id}, {"name", name}};
  if (user_info) {
    frame["userInfo"] = *user_info;
  }
  bridge_.send(frame);
}

void BridgeBrowser::reloadPage(const std::string& page_id) {
  bridge_.send({{"type", "page.reload"}, {"page", page_id}});
}

void BridgeBrowser::activateTab(const std::string& tab_id) {
  bridge_.send({{"type", "tab.activate"}, {"tab", tab_id}});
}

void BridgeBrowser::closeTab(const std::string& tab_id) {
  bridge_.send({{"type", "tab.close"}, {"tab", tab_id}});
}

void BridgeBrowser::evaluateInPopup(const std::string& script) {
  bridge_.send({{"type", "popup.evaluate"}, {"script", script}});
}

void BridgeBrowser::resizePopover(int width, int height) {
  bridge_.send({{"type", "popover.resize"}, {"width", width}, {"height", height}});
}

void BridgeBrowser::dismissPopover() {
  bridge_.send({{"type", "popover.dismiss"}});
}

void BridgeBrowser::showPopover(const std::string& window_id) {
  bridge_.send({{"type", "popover.show"}, {"window", window_id}});
}

void BridgeBrowser::activePageOfTab(const std::string& tab_id,
                                    std::function<void(std::optional<Page>)> completion) {
  bridge_.request(
      "tab.activePage", {{"tab", tab_id}},
      [this, tab_id, completion = std::move(completion)](const util::Json& result) {
        const auto page_id = nonEmptyString(result);
        completion(page_id ? std::optional<Page>(Page(*page_id, tab_id, *this)) : std::nullopt);
      });
}

void BridgeBrowser::pagesOfTab(const std::string& tab_id,
                               std::function<void(std::vector<Page>)> completion) {
  bridge_.request("tab.pages", {{"tab", tab_id}},
                  [this, tab_id, completion = std::move(completion)](const util::Json& result) {
                    std::vector<Page> pages;
                    if (result.is_array()) {
                      for (const auto& entry : result) {
                        if (const auto page_id = nonEmptyString(entry)) {
                          pages.emplace_back(*page_id, tab_id, *this);
                        }
                      }
                    }
                    completion(std::move(pages));
                  });
}

void BridgeBrowser::windowOfTab(const std::string& tab_id,
                                std::function<void(std::optional<Window>)> completion) {
  bridge_.request(
      "tab.window", {{"tab", tab_id}},
      [this, completion = std::move(completion)](const util::Json& result) {
        const auto window_id = nonEmptyString(result);
        completion(window_id ? std::optional<Window>(Window(*window_id, *this)) : std::nullopt);
      });
}

void BridgeBrowser::activeWindow(std::function<void(std::optional<Window>)> completion) {
  bridge_.request(
      "app.activeWindow", util::Json::object(),
      [this, completion = std::move(completion)](const util::Json& result) {
        const auto window_id = nonEmptyString(result);
        completion(window_id ? std::optional<Window>(Window(*window_id, *this)) : std::nullopt);
      });
}

void BridgeBrowser::openTab(const std::string& window_id, const std::string& url, bool active,
                            std::function<void(std::optional<Tab>)> completion) {
  bridge_.request("window.openTab", {{"window", window_id}, {"url", url}, {"active", active}},
                  [this, completion = std::move(completion)](const util::Json& result) {
                    const auto tab_id = nonEmptyString(result);
                    completion(tab_id ? std::optional<Tab>(Tab(*tab_id, *this)) : std::nullopt);
                  });
}

void BridgeBrowser::extensionBaseURI(std::function<void(std::string)> completion) {
  bridge_.request("extension.baseURI", util::Json::object(),
                  [completion = std::move(completion)](const util::Json& result) {
                    // Stops silently when the browser has no answer, as a request without reply.
                    if (result.is_string()) {
                      completion(result.get<std::string>());
                    }
                  });
}

}  // namespace platform
