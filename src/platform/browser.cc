#include "platform/browser.h"

namespace platform {

void Tab::getActivePage(std::function<void(std::optional<Page>)> completion) const {
  browser_->activePageOfTab(id_, std::move(completion));
}

void Tab::getPages(std::function<void(std::vector<Page>)> completion) const {
  browser_->pagesOfTab(id_, std::move(completion));
}

void Tab::getContainingWindow(std::function<void(std::optional<Window>)> completion) const {
  browser_->windowOfTab(id_, std::move(completion));
}

void Tab::activate() const {
  browser_->activateTab(id_);
}

void Tab::close() const {
  browser_->closeTab(id_);
}

void Page::dispatchMessage(std::string_view name,
                           const std::optional<util::Json>& user_info) const {
  browser_->dispatchToPage(id_, name, user_info);
}

void Page::getContainingTab(const std::function<void(Tab)>& completion) const {
  completion(Tab(tab_id_, *browser_));
}

void Page::reload() const {
  browser_->reloadPage(id_);
}

void Window::openTab(const std::string& url, bool active,
                     std::function<void(std::optional<Tab>)> completion) const {
  browser_->openTab(id_, url, active, std::move(completion));
}

void Window::showPopover() const {
  browser_->showPopover(id_);
}

}  // namespace platform
