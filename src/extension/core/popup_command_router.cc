#include "extension/core/popup_command_router.h"

#include <string_view>

#include "extension/core/page_message_names.h"

namespace extension {
namespace {

namespace n = names;

constexpr std::string_view kPausePopup = "pausePopup";

// One command, as a row's operation sees it.
struct Command {
  const Payload& data;
  Requester popup;
  PopupCommandRouter& router;
  Popover& popover;
};

using T = RouterTargets;
using C = Command;
using Operation = void (*)(T&, const C&);

struct Row {
  std::string_view name;
  Operation run;
};

SecretListing::PageQuery pageQuery(const C& c) {
  return {.offset = readInteger(c.data, n::kKeyOffset).value_or(0),
          .search = readString(c.data, n::kKeySearch),
          .filter = readString(c.data, n::kKeyFilter)};
}

// The command table, in matching order; the first equal name wins. A row reads the data's
// keys and calls one operation, which answers the popup.
const Row kCommands[] = {
    {"openTabView", [](T& t, const C&) { t.popup.openTabView(); }},
    {"launchWebsite", [](T& t, const C&) { t.popup.launchWebsite(); }},
    {"popupLoaded", [](T&, const C& c) { c.router.popupLoaded(); }},
    {"checkLogin", [](T&, const C& c) { c.router.checkLogin(); }},
    {"initiateDevMode", [](T& t, const C&) { t.popup.initiateDevMode(); }},
    {"getLoginData", [](T& t, const C& c) { t.unlock.fetchLoginData(c.popup); }},
    {"setMasterKey",
     [](T& t, const C& c) {
       if (!c.data) {
         return;
       }
       if (const auto master_key = readString(c.data, n::kKeyMasterKey)) {
         t.keys.storeKeys(*master_key, readString(c.data, n::kKeyOrgKey).value_or(""), c.popup);
       }
       t.unlock.storeLoginData(c.data);
     }},
    {"getSecrets", [](T& t, const C& c) { t.listing.sendSecretsPage(c.popup, pageQuery(c)); }},
    {"getCurrentFolderSecrets",
     [](T& t, const C& c) { t.listing.sendCurrentFolderSecrets(c.popup, pageQuery(c)); }},
    {"getSecret",
     [](T& t, const C& c) {
       if (const auto id = readString(c.data, n::kKeyId)) {
         t.details.showSecret(c.popup, *id);
       }
     }},
    {"signOut", [](T& t, const C&) { t.lock.performSignOut(); }},
    {"operateInTab", [](T& t, const C& c) { t.popup.operateInTab(c.data); }},
    {"deleteSecret",
     [](T& t, const C& c) {
       if (const auto id = readString(c.data, n::kKeyId)) {
         t.editing.deleteSecret(c.popup, *id);
       }
     }},
    {"newTabAutologin",
     [](T& t, const C& c) {
       t.playback.startNewTabLogin(c.data, c.popup);
       c.popover.dismiss();
     }},
    {"getAllSettings", [](T& t, const C& c) { t.settings.sendAllSettings(c.popup); }},
    {"changeSetting",
     [](T& t, const C& c) {
       const auto name = readString(c.data, n::kKeyName);
       const auto value = readString(c.data, n::kKeyValue);
       if (name && value) {
         t.settings.changeSetting(*name, *value);
       }
     }},
    {"copyToClipboard",
     [](T& t, const C& c) {
       if (const auto text = readString(c.data, n::kKeyText)) {
         t.lock.copyWithAutoClear(*text);
       }
     }},
    {"changeFavorites", [](T& t, const C& c) { t.favourites.changeFavorites(c.popup, c.data); }},
    {"getFoldersData",
     [](T& t, const C& c) {
       t.reference.sendChildFolders(
           c.popup, readString(c.data, n::kKeyId).value_or(std::string(n::kRootFolderId)),
           readInteger(c.data, n::kKeyPadding).value_or(0));
     }},
    {"getFolderSecrets",
     [](T& t, const C& c) {
       if (const auto id = readString(c.data, n::kKeyId)) {
         t.listing.fetchFolderSecrets(c.popup, *id);
       }
     }},
    {"searchFolder",
     [](T& t, const C& c) {
       if (const auto search = readString(c.data, n::kKeySearch)) {
         t.reference.sendFolderSearch(c.popup, *search);
       }
     }},
    {"getPassPolicies", [](T& t, const C& c) { t.reference.sendPasswordPolicies(c.popup); }},
    {"sync", [](T& t, const C& c) { t.loader.syncPopup(c.popup); }},
    {"audit", [](T& t, const C& c) { t.favourites.auditSecretAccess(c.popup, c.data); }},
    {"checkDerivedKey",
     [](T& t, const C& c) {
       if (const auto authpass = readString(c.data, n::kKeyAuthpass)) {
         t.unlock.validatePassphrase(*authpass, c.popup, c.data);
       }
     }},
};

static_assert(std::size(kCommands) == 25, "the popup page sends 25 commands");

}  // namespace

void PopupCommandRouter::handlePopupCommand(const std::string& name, const Payload& data) {
  // The popup page's own start-up traffic does not count as the user's activity.
  if (name != "getLoginData" && name != "popupLoaded" && name != "checkLogin") {
    targets_.lock.restartInactivityTimer();
  }
  for (const auto& row : kCommands) {
    if (row.name == name) {
      row.run(targets_, Command{.data = data,
                                .popup = Requester::forPopup(popover_),
                                .router = *this,
                                .popover = popover_});
      return;
    }
  }
  targets_.log.line(platform::clippedForLog(name));
}

void PopupCommandRouter::popupLoaded() {
  popup_loaded_ = true;
  targets_.unlock.checkLoginState(Requester::forPopup(popover_));
}

void PopupCommandRouter::checkLogin() {
  if (!popup_loaded_) {
    return;
  }
  popover_.sendPopupMessage(kPausePopup, std::nullopt);
  targets_.unlock.checkLoginState(Requester::forPopup(popover_));
}

}  // namespace extension
