#include "extension/vault_key_commands.h"

#include "extension/page_message_names.h"
#include "extension/vault_names.h"

namespace extension {

void VaultKeyCommands::storeKeys(const std::string& master_key, const std::string& org_key,
                                 const Requester& requester) {
  popover_.setPreferredSize(PopoverController::kWidth, PopoverController::kUnlockedHeight);
  session_.master_key = master_key;
  session_.org_key = org_key;
  lock_.restartInactivityTimer();
  popover_.sendPopupMessage(names::kShowPopupData, util::Json{{names::kKeyMasterKey, master_key},
                                                              {names::kKeyOrgKey, org_key}});
  if (requester.page() != nullptr) {
    requester.send(names::kOpenTabView);
  } else if (session_.vault_tab) {
    session_.vault_tab->getActivePage([](std::optional<platform::Page> page) {
      if (page) {
        page->reload();
      }
    });
  }
}

}  // namespace extension
