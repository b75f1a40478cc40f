#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "extension/core/popover.h"
#include "extension/core/session_state.h"
#include "extension/popup/popup_commands.h"
#include "platform/browser.h"
#include "platform/log.h"

namespace extension {

// The full-tab view and the other pages the popup opens in tabs, through the browser's tab,
// window and page requests. A request the browser answers with nothing (no base URI, no active
// window, no page) ends the operation there; the popover then stays open. Main-thread only;
// completions arrive later on the main loop.
class FullTabView final : public PopupCommands {
 public:
  static constexpr std::string_view kTabPage = "KvTab.html";
  static constexpr std::string_view kPopupPage = "KvPopup.html";

  struct Services {
    platform::Browser& browser;
    SessionState& session;
    Popover& popover;
    // The web application's address at the moment of asking: it follows the data centre.
    std::function<std::optional<std::string>()> web_app_url;
    platform::Log& log;
  };

  explicit FullTabView(Services services) : services_(std::move(services)) {}

  void openTabView() override;
  void launchWebsite() override;
  void initiateDevMode() override;
  void operateInTab(const Payload& user_info) override;

  // Opens the extension page `file_name` in a new active tab of the active window; `on_tab`
  // gets the new tab.
  void openBundlePageInTab(std::string_view file_name,
                           std::function<void(const platform::Tab&)> on_tab);
  // Opens "KvTab.html"; the new tab becomes the full-tab view and the popover is dismissed.
  void openVaultTab();
  // Reloads and activates the full-tab view through its active `page`; without one, opens a
  // new view. Dismisses the popover either way.
  void focusVaultTab(const std::optional<platform::Page>& page);

 private:
  // Records `tab` as the full-tab view and dismisses the popover.
  void showVaultIn(const platform::Tab& tab);

  Services services_;
};

}  // namespace extension
