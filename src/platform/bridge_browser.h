#pragma once

#include "platform/bridge.h"
#include "platform/browser.h"

namespace platform {

// The browser behind the bridge: actions become frames, requests become "request" frames
// whose replies call the completions. Malformed results count as "nothing".
class BridgeBrowser final : public Browser {
 public:
  explicit BridgeBrowser(Bridge& bridge) : bridge_(bridge) {}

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
                       std::function<void(std::optional<Page>)> completion) override;
  void pagesOfTab(const std::string& tab_id,
                  std::function<void(std::vector<Page>)> completion) override;
  void windowOfTab(const std::string& tab_id,
                   std::function<void(std::optional<Window>)> completion) override;
  void activeWindow(std::function<void(std::optional<Window>)> completion) override;
  void openTab(const std::string& window_id, const std::string& url, bool active,
               std::function<void(std::optional<Tab>)> completion) override;
  void extensionBaseURI(std::function<void(std::string)> completion) override;

 private:
  Bridge& bridge_;
};

}  // namespace platform
