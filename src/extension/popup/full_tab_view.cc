/*
 * Opens extension pages and the web application in browser tabs, and keeps the session's record of
 * which tab is the full-tab view. Each operation is a chain of asynchronous browser requests: the
 * base URI, then the active window, then a new tab. The new tab goes to showVaultIn, which records
 * it and dismisses the popover. openTabView first asks the recorded tab for its active page, and
 * opens a new tab only when there is no recorded tab or no page.
 */
#include "extension/popup/full_tab_view.h"

#include "net/url.h"

namespace extension {

void FullTabView::openTabView() {
  const auto& vault_tab = services_.session.vaultTab();
  if (!vault_tab) {
    openVaultTab();
    return;
  }
  // A recorded tab whose active page comes back as none is replaced by a new one in focusVaultTab.
  vault_tab->getActivePage([this](std::optional<platform::Page> page) { focusVaultTab(page); });
}

void FullTabView::launchWebsite() {
  const auto url = services_.web_app_url();
  // An absent address and one that fails to parse both end in the rejection below, with the same
  // log line.
  const auto parts = url ? net::parseUrl(*url) : std::nullopt;
  // Only https, but for a web application on this machine during development.
  if (!parts || !(parts->scheme == "https" ||
                  (parts->scheme == "http" && net::isLoopbackHost(parts->host)))) {
    services_.log.line("launchWebsite: the web application's address is not an https address");
    return;
  }
  services_.browser.activeWindow([this, url = *url](std::optional<platform::Window> window) {
    if (!window) {
      return;
    }
    // The popover is dismissed even when the browser answers with no tab.
    window->openTab(url, true,
                    [this](std::optional<platform::Tab>) { services_.popover.dismiss(); });
  });
}

void FullTabView::initiateDevMode() {
  openBundlePageInTab(kPopupPage, [this](const platform::Tab& tab) { showVaultIn(tab); });
}

void FullTabView::operateInTab(const Payload& user_info) {
  services_.session.setPendingTabOperation(user_info);
  openTabView();
  services_.popover.dismiss();
}

void FullTabView::openBundlePageInTab(std::string_view file_name,
                                      std::function<void(const platform::Tab&)> on_tab) {
  services_.browser.extensionBaseURI([this, file = std::string(file_name),
                                      on_tab = std::move(on_tab)](std::string base_uri) mutable {
    if (base_uri.empty()) {
      return;
    }
    // The base URI and file name are joined as they stand, so the base must already end with a
    // separator.
    std::string address = base_uri + file;
    if (!net::isAbsoluteUrlOfAnyScheme(address)) {
      services_.log.line("Not a valid address for an extension page: " + file);
      return;
    }
    services_.browser.activeWindow([address = std::move(address), on_tab = std::move(on_tab)](
                                       std::optional<platform::Window> window) mutable {
      if (!window) {
        return;
      }
      window->openTab(address, true,
                      [on_tab = std::move(on_tab)](std::optional<platform::Tab> tab) {
                        if (tab) {
                          on_tab(*tab);
                        }
                      });
    });
  });
}

void FullTabView::openVaultTab() {
  openBundlePageInTab(kTabPage, [this](const platform::Tab& tab) { showVaultIn(tab); });
}

void FullTabView::focusVaultTab(const std::optional<platform::Page>& page) {
  if (page) {
    page->reload();
    if (const auto& vault_tab = services_.session.vaultTab()) {
      vault_tab->activate();
    }
  } else {
    // This only starts the opening, so the dismissal below runs too, and showVaultIn dismisses
    // again once the new tab arrives.
    openVaultTab();
  }
  services_.popover.dismiss();
}

void FullTabView::showVaultIn(const platform::Tab& tab) {
  services_.session.showVaultIn(tab);
  services_.popover.dismiss();
}

}  // namespace extension
