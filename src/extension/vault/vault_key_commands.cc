/*
 * After the vault's keys arrive, it resizes the popup to its unlocked size, stores the keys,
 * restarts the inactivity timer and shows the popup data, then opens the tab view for a page or
 * reloads an existing vault tab's active page.
 */
#include "extension/vault/vault_key_commands.h"

#include "extension/core/page_message_names.h"
#include "extension/vault/vault_names.h"

namespace extension {

void VaultKeyCommands::storeKeys(const std::string& master_key, const std::string& org_key,
                                 const Requester& requester) {
  popover_.setPreferredSize(Popover::kWidth, Popover::kUnlockedHeight);
  session_.unlock(master_key, org_key);
  inactivity_.restartInactivityTimer();
  popover_.sendPopupMessage(names::kShowPopupData, util::Json{{names::kKeyMasterKey, master_key},
                                                              {names::kKeyOrgKey, org_key}});
  // A page requester gets "openTabView"; a popup requester with no vault tab causes nothing more.
  if (requester.page() != nullptr) {
    requester.send(names::kOpenTabView);
  } else if (session_.vaultTab()) {
    // The active page is fetched asynchronously and reloaded only when one exists.
    session_.vaultTab()->getActivePage([](std::optional<platform::Page> page) {
      if (page) {
        page->reload();
      }
    });
  }
}

}  // namespace extension
