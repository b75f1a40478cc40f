#include "extension/core/message_router.h"

#include <string>

#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"

namespace extension {
namespace {

namespace n = names;
using platform::Page;
using platform::Tab;

// What must hold before a row's operation runs.
enum class Guard {
  none,
  // A locked vault answers "show_secrets_list_for_frame" {"isLoggedIn": false}.
  unlockedElseLockedList,
  // A locked vault drops the message.
  unlockedElseSilent,
  // Runs once the browser names the tab that holds the page.
  inTab,
};

// One received message, as a row's operation sees it.
struct Incoming {
  const Page& page;
  const Payload& info;
  const Tab* tab;  // set for Guard::inTab rows only

  Requester requester() const { return Requester::forPage(page); }
};

using Operation = void (*)(RouterTargets&, const Incoming&);

struct Route {
  std::string_view name;
  Guard guard;
  Operation run;
};

using T = RouterTargets;
using M = Incoming;

// Sends the received payload on under `name` without looking into it.
void relay(const M& m, std::string_view name) {
  sendToPage(m.info, m.page, name);
}

SecretListing::PageQuery pageQuery(const M& m) {
  return {.offset = readInteger(m.info, n::kKeyOffset),
          .search = readString(m.info, n::kKeySearch),
          .filter = readString(m.info, n::kKeyFilter)};
}

// The routing table: one row per name, in routing order; the first equal name wins.
const Route kRoutes[] = {
    {"getLoginData", Guard::none, [](T& t, const M& m) { t.unlock.fetchLoginData(m.requester()); }},
    {"setMasterKey", Guard::none,
     [](T& t, const M& m) {
       if (const auto master_key = readString(m.info, n::kKeyMasterKey)) {
         t.keys.storeKeys(*master_key, readString(m.info, n::kKeyOrgKey).value_or(""),
                          m.requester());
       }
       t.unlock.storeLoginData(m.info);
     }},
    {"getVaultData", Guard::none, [](T& t, const M& m) { t.listing.sendFirstPage(m.requester()); }},
    {"getAddFormData", Guard::none,
     [](T& t, const M& m) { t.reference.sendAddFormData(m.requester()); }},
    {"getFoldersData", Guard::none,
     [](T& t, const M& m) {
       t.reference.sendChildFolders(
           m.requester(), readString(m.info, n::kKeyId).value_or(std::string(n::kRootFolderId)),
           readInteger(m.info, n::kKeyPadding).value_or(0));
     }},
    {"tabClosing", Guard::none, [](T& t, const M&) { t.session.forgetVaultTab(); }},
    {"tabOpened", Guard::inTab, [](T& t, const M& m) { t.unlock.sendTabViewKeys(m.page, *m.tab); }},
    {"contentScriptLoaded", Guard::inTab,
     [](T& t, const M& m) { t.page_loads.contentScriptLoaded(m.page, *m.tab, m.info); }},
    {"pageWithForm", Guard::inTab,
     [](T& t, const M& m) { t.playback.formPageInTab(*m.tab, m.page); }},
    {"getSecret", Guard::none,
     [](T& t, const M& m) {
       const auto id = readString(m.info, n::kKeyId);
       if (!id) {
         t.log.line("View Secret Error");
         return;
       }
       t.details.showSecret(m.requester(), *id);
     }},
    {"getSecretFile", Guard::none,
     [](T& t, const M& m) {
       const auto file_id = readString(m.info, n::kKeyFileId);
       const auto secret_id = readString(m.info, n::kKeySecretId);
       if (file_id && secret_id) {
         t.never_save.getSecretFile(m.requester(), *secret_id, *file_id);
       }
     }},
    {"requestSecretAccess", Guard::none,
     [](T& t, const M& m) {
       const auto id = readString(m.info, n::kKeyId);
       const auto data = readObject(m.info, n::kKeyData);
       if (id && data) {
         t.access.requestSecretAccess(m.requester(), *id, *data);
       }
     }},
    {"checkOutSecret", Guard::none,
     [](T& t, const M& m) {
       const auto request_id = readString(m.info, n::kKeyRequestId);
       const auto secret_id = readString(m.info, n::kKeySecretId);
       if (request_id && secret_id) {
         t.access.checkOutSecret(m.requester(), *request_id, *secret_id);
       }
     }},
    {"checkInSecret", Guard::none,
     [](T& t, const M& m) {
       if (const auto request_id = readString(m.info, n::kKeyRequestId)) {
         t.access.checkInSecret(m.requester(), *request_id);
       }
     }},
    {"editSecret", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.details.showEditSecret(m.requester(), *id);
       }
     }},
    {"saveEditedSecret", Guard::none,
     [](T& t, const M& m) {
       if (!m.info) {
         sendToPage(util::Json{{n::kKeyInfo, n::kErrorSavingSecret}}, m.page, n::kError);
         return;
       }
       t.editing.saveEditedSecret(m.requester(), *m.info);
     }},
    {"getShareSecretData", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.sharing.getShareSecretData(m.requester(), *id);
       }
     }},
    {"sharePasswords", Guard::none,
     [](T& t, const M& m) {
       const auto id = readString(m.info, n::kKeyId);
       const auto parameter = readAny(m.info, n::kKeyParameter);
       if (id && parameter) {
         t.sharing.sharePasswords(m.requester(), *id, *parameter);
       }
     }},
    {"sharePasswordsUG", Guard::none,
     [](T& t, const M& m) {
       const auto id = readString(m.info, n::kKeyId);
       const auto parameter = readAny(m.info, n::kKeyParameter);
       if (id && parameter) {
         t.sharing.sharePasswordsUG(m.requester(), *id, *parameter);
       }
     }},
    {"deleteSecret", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.editing.deleteSecret(m.requester(), *id);
       }
     }},
    {"addSecret", Guard::none,
     [](T& t, const M& m) {
       if (!m.info) {
         sendToPage(util::Json{{n::kKeyInfo, n::kErrorAddingSecret}}, m.page, n::kError);
         return;
       }
       t.editing.addSecret(m.requester(), *m.info);
     }},
    {"changeFavorites", Guard::none,
     [](T& t, const M& m) { t.favourites.changeFavorites(m.requester(), m.info); }},
    {"getAllSettings", Guard::none,
     [](T& t, const M& m) { t.settings.sendAllSettings(m.requester()); }},
    {"changeSetting", Guard::none,
     [](T& t, const M& m) {
       const auto name = readString(m.info, n::kKeyName);
       const auto value = readString(m.info, n::kKeyValue);
       if (!name || !value) {
         return;
       }
       t.settings.changeSetting(*name, *value);
     }},
    {"getSecrets", Guard::none,
     [](T& t, const M& m) { t.listing.sendSecretsPage(m.requester(), pageQuery(m)); }},
    {"getCurrentFolderSecrets", Guard::none,
     [](T& t, const M& m) { t.listing.sendCurrentFolderSecrets(m.requester(), pageQuery(m)); }},
    {"zIconClicked", Guard::unlockedElseLockedList,
     [](T& t, const M& m) {
       t.listing.sendSecretsForFrame(m.requester(),
                                     {.domain = readString(m.info, n::kKeyDomain),
                                      .search = readString(m.info, n::kKeySearch),
                                      .frameurl = readString(m.info, n::kKeyFrameUrl)});
     }},
    {"autologin", Guard::unlockedElseLockedList,
     [](T& t, const M& m) {
       if (!readString(m.info, n::kKeySubmit)) {
         t.listing.sendSecretsForFrame(m.requester(),
                                       {.domain = readString(m.info, n::kKeyDomain),
                                        .search = std::nullopt,
                                        .frameurl = readString(m.info, n::kKeyFrameUrl)});
         return;
       }
       t.playback.startLogin(*m.info, m.page);
     }},
    {"getPassPolicies", Guard::unlockedElseLockedList,
     [](T& t, const M& m) { t.reference.sendPasswordPolicies(m.requester()); }},
    {"changeFrameSize", Guard::none, [](T&, const M& m) { relay(m, n::kChangeFrameSizeFromBG); }},
    {"newTabAutologin", Guard::none,
     [](T& t, const M& m) { t.playback.startNewTabLogin(m.info, m.requester()); }},
    {"continuePlayback", Guard::none,
     [](T& t, const M& m) {
       if (readInteger(m.info, n::kKeyStepNo) && readInteger(m.info, n::kKeyTotalSteps) &&
           readString(m.info, n::kKeyFrameUrl) && readObject(m.info, n::kKeySecretDetails) &&
           readString(m.info, n::kKeySecretUrl)) {
         t.playback.advancePlayback(*m.info, m.page);
       }
     }},
    {"reloading", Guard::inTab, [](T& t, const M& m) { t.playback.markReloading(*m.tab); }},
    {"stopPlayback", Guard::inTab, [](T& t, const M& m) { t.playback.endPlayback(*m.tab); }},
    {"getNeverSaveUrls", Guard::none,
     [](T& t, const M& m) { t.never_save.sendNeverSaveUrls(m.requester()); }},
    {"deleteNeverSaveUrl", Guard::none,
     [](T& t, const M& m) { t.never_save.deleteNeverSaveUrl(m.requester(), m.info); }},
    {"copyToClipboard", Guard::none,
     [](T& t, const M& m) {
       if (const auto text = readString(m.info, n::kKeyText)) {
         t.lock.copyWithAutoClear(*text);
       }
     }},
    {"getContextMenuData", Guard::none,
     [](T& t, const M& m) {
       auto domain = readString(m.info, n::kKeyDomain);
       auto parent_domain = readString(m.info, n::kKeyParentDomain);
       auto url = readString(m.info, n::kKeyUrl);
       if (domain && parent_domain && url) {
         t.menu.sendContextMenuData(m.page, {.domain = std::move(*domain),
                                             .parent_domain = std::move(*parent_domain),
                                             .url = std::move(*url),
                                             .pointer = readAny(m.info, n::kKeyPointer)});
       }
     }},
    {"showSubMenu", Guard::none, [](T&, const M& m) { relay(m, n::kShowSubMenu); }},
    {"getSubMenuData", Guard::none,
     [](T& t, const M& m) {
       // The menu entry's secret comes back as it came, whatever its kind.
       auto secret = readAny(m.info, n::kKeySecret);
       auto account_type = readString(m.info, n::kKeyAccountType);
       if (secret && account_type) {
         t.menu.sendSubMenuData(m.page, {.secret = std::move(*secret),
                                         .account_type = std::move(*account_type),
                                         .url = readString(m.info, n::kKeyUrl)});
       }
     }},
    {"fillSpecificField", Guard::none,
     [](T& t, const M& m) {
       if (readString(m.info, n::kKeySecretId)) {
         t.menu.fillSpecificField(m.page, *m.info);
       }
     }},
    {"saveOrUpdateSecret", Guard::unlockedElseSilent,
     [](T& t, const M& m) {
       if (readString(m.info, n::kKeyDomain)) {
         t.prompts.saveOrUpdateSecret(m.page, *m.info);
       }
     }},
    {"saveFrameLoaded", Guard::unlockedElseSilent,
     [](T& t, const M& m) { t.prompts.saveFrameLoaded(m.page, m.info); }},
    {"updateFrameLoaded", Guard::unlockedElseSilent,
     [](T& t, const M& m) { t.prompts.updateFrameLoaded(m.page, m.info); }},
    {"changeSSFrameSize", Guard::none, [](T&, const M& m) { relay(m, n::kChangeSSFrameSize); }},
    {"changeUSFrameSize", Guard::none, [](T&, const M& m) { relay(m, n::kChangeUSFrameSize); }},
    {"closeSaveFrame", Guard::inTab,
     [](T& t, const M& m) { t.prompts.discardPendingPrompt(*m.tab); }},
    {"closeUpdateFrame", Guard::inTab,
     [](T& t, const M& m) { t.prompts.discardPendingPrompt(*m.tab); }},
    {"getKeyForAddSecretSSFrame", Guard::unlockedElseSilent,
     [](T& t, const M& m) {
       if (const auto is_shared = readBool(m.info, n::kKeyIsShared)) {
         t.prompts.sendFrameKey(m.page, SavePrompts::Frame::save, *is_shared);
       }
     }},
    {"getKeyForAddSecretUSFrame", Guard::unlockedElseSilent,
     [](T& t, const M& m) {
       if (const auto is_shared = readBool(m.info, n::kKeyIsShared)) {
         t.prompts.sendFrameKey(m.page, SavePrompts::Frame::update, *is_shared);
       }
     }},
    {"neverSave", Guard::none,
     [](T& t, const M& m) { t.never_save.neverSave(m.requester(), m.info); }},
    {"saveFrameData", Guard::inTab,
     [](T& t, const M& m) { t.prompts.storePendingPrompt(*m.tab, m.info); }},
    {"operateInTab", Guard::none, [](T& t, const M& m) { t.popup.operateInTab(m.info); }},
    {"getFolderSecrets", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.listing.fetchFolderSecrets(m.requester(), *id);
       }
     }},
    {"searchFolder", Guard::none,
     [](T& t, const M& m) {
       if (const auto search = readString(m.info, n::kKeySearch)) {
         t.reference.sendFolderSearch(m.requester(), *search);
       }
     }},
    {"changePasswordsLimit", Guard::none,
     [](T& t, const M& m) {
       if (const auto limit = readString(m.info, n::kKeyLimit)) {
         t.settings.changePasswordsLimit(m.requester(), *limit);
       }
     }},
    {"sync", Guard::none, [](T& t, const M& m) { t.loader.loadVaultData(m.requester()); }},
    {"devModeLoaded", Guard::none,
     [](T& t, const M& m) { t.unlock.checkLoginState(m.requester()); }},
    {"setPasswordView", Guard::none,
     [](T& t, const M& m) {
       if (const auto card_view = readString(m.info, n::kKeyCardView)) {
         t.settings.setPasswordView(*card_view);
       }
     }},
    {"resizeContextMenu", Guard::none, [](T&, const M& m) { relay(m, n::kResizeContextMenu); }},
    {"signOut", Guard::none, [](T& t, const M&) { t.lock.performSignOut(); }},
    {"getRequestDetails", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.access.getRequestDetails(m.requester(), *id);
       }
     }},
    {"cancelAccessRequest", Guard::none,
     [](T& t, const M& m) {
       if (const auto id = readString(m.info, n::kKeyId)) {
         t.access.cancelAccessRequest(m.requester(), *id);
       }
     }},
    {"audit", Guard::none,
     [](T& t, const M& m) { t.favourites.auditSecretAccess(m.requester(), m.info); }},
    {"checkDerivedKey", Guard::none,
     [](T& t, const M& m) {
       if (const auto authpass = readString(m.info, n::kKeyAuthpass)) {
         t.unlock.validatePassphrase(*authpass, m.requester(), m.info);
       }
     }},
};

static_assert(std::size(kRoutes) == 65, "the page scripts send 65 names");

}  // namespace

void MessageRouter::handleExtensionMessage(std::string_view name, const Page& page,
                                           const Payload& user_info) {
  if (name != "getLoginData") {
    targets_.lock.restartInactivityTimer();
  }
  const Route* route = nullptr;
  for (const auto& candidate : kRoutes) {
    if (candidate.name == name) {
      route = &candidate;
      break;
    }
  }
  if (route == nullptr) {
    targets_.log.line("Message from tab : " + platform::clippedForLog(name));
    return;
  }
  switch (route->guard) {
    case Guard::none:
      break;
    case Guard::unlockedElseLockedList:
      if (!targets_.session.isUnlocked()) {
        sendToPage(util::Json{{n::kKeyIsLoggedIn, false}}, page, n::kShowSecretsListForFrame);
        return;
      }
      break;
    case Guard::unlockedElseSilent:
      if (!targets_.session.isUnlocked()) {
        return;
      }
      break;
    case Guard::inTab:
      page.getContainingTab([this, route, page, user_info](const Tab& tab) {
        route->run(targets_, Incoming{.page = page, .info = user_info, .tab = &tab});
      });
      return;
  }
  route->run(targets_, Incoming{.page = page, .info = user_info, .tab = nullptr});
}

}  // namespace extension
