/*
 * Answers the vault scripts of pages and the popup about the unlock, using the sign-in, the
 * session state and the password server. checkLoginState checks the sign-in and records the data
 * centre, then picks a reply from whether the session is unlocked and the network reachable; a
 * locked, online session goes on to fetchLoginData, which sends two GET requests and joins their
 * replies into one "getMasterKey" through a dispatch group. validatePassphrase posts the derived
 * value and keeps it in the session when the server accepts it, and sendTabViewKeys binds the
 * vault to a tab and sends it the keys or asks for the passphrase. Each reply callback holds a
 * weak copy of alive_, so a callback that runs after the unlock is gone does nothing that needs
 * this.
 */
#include "extension/vault/server_vault_unlock.h"

#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/api/request_failure.h"
#include "extension/core/page_message_names.h"
#include "extension/vault/vault_names.h"
#include "platform/dispatch_group.h"
#include "store/kv_db.h"
#include "store/setting_names.h"

namespace extension {
namespace {

namespace n = names;

// The login data's two replies, joined.
struct LoginData {
  // account holds the login reply's details; the two keys come from the orgkey reply. Each stays
  // empty when its reply lacks it.
  std::optional<util::Json> account;
  std::optional<std::string> sharing_key;
  std::optional<std::string> private_key;
};

// Yields the member only when it is a string: with {"privateKey":7}, "privateKey" gives nullopt.
std::optional<std::string> stringMember(const util::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

void ServerVaultUnlock::checkLoginState(const Requester& requester) {
  auto& auth = services_.user_session.auth();
  // A signed-out user gets no reply at all; the host application takes over.
  if (!auth.isUserSignedIn()) {
    handOverSignedOutUser();
    return;
  }
  const auto data_centre = auth.getDCLInfoForCurrentUser();
  // Without data-centre info the script is not answered and the recorded data centre stays as it
  // was.
  if (!data_centre) {
    return;
  }
  // A non-object, a missing location or a non-string location such as 5 all clear the data centre
  // to nullopt.
  services_.session.setCurrentDataCentre(
      data_centre->is_object() ? stringMember(*data_centre, n::kServerLocation) : std::nullopt);
  resumeSession(requester);
}

void ServerVaultUnlock::handOverSignedOutUser() {
  // The user signed out in the host application: an unlocked vault must not outlive that.
  services_.session.forgetKeysAndLoginData();
  services_.host_app.launch(platform::kLogoutRequest);
}

// Locked and online fetches the login data. Locked and offline sends the cached login data with
// "offlineMode", or "errorOfflineMode" when none is cached. Unlocked and offline sends a bare
// "offlineMode", even when login data is cached. Unlocked and online sends "resumePopup", with the
// keys only to a page.
void ServerVaultUnlock::resumeSession(const Requester& requester) {
  const auto& session = services_.session;
  const bool online = services_.api.isNetworkReachable();
  if (!session.isUnlocked()) {
    if (online) {
      fetchLoginData(requester);
    } else if (session.cachedLoginData()) {
      requester.send(n::kOfflineMode, util::Json{{n::kKeyLoginData, *session.cachedLoginData()}});
    } else {
      requester.send(n::kErrorOfflineMode);
    }
    return;
  }
  if (!online) {
    requester.send(n::kOfflineMode);
  } else if (requester.isPopup()) {
    requester.send(n::kResumePopup);
  } else {
    // Relies on an unlocked session having a master key; a missing org key goes out as JSON null.
    requester.send(n::kResumePopup,
                   util::Json{{n::kKeyMKey, *session.masterKey()},
                              {n::kKeyOrgKey, session.orgKey() ? util::Json(*session.orgKey())
                                                               : util::Json(nullptr)}});
  }
}

void ServerVaultUnlock::fetchLoginData(const Requester& requester) {
  auto& api = services_.api;
  // notify runs only after both requests have left the group, and a failed reply never leaves, so
  // one failure keeps the join from ever running.
  auto group = platform::DispatchGroup::create(services_.main_loop);
  auto data = std::make_shared<LoginData>();
  // A weak copy, so the callbacks can tell whether this unlock still exists before they use it.
  const std::weak_ptr<bool> alive = alive_;

  // A reply that is not a success never leaves the group: the script is not answered, and the
  // log says which request failed and how.
  group->enter();
  api.sendAPIRequest("GET", api.apiBaseURL() + std::string(api::kOrgKey), std::nullopt,
                     [this, alive, group, data](std::optional<std::string> body) {
                       const auto reply = parseEnvelope(body);
                       if (!reply || !reply->success) {
                         if (alive.lock()) {
                           logFailedReply(services_.log, requestName("GET", api::kOrgKey), body);
                         }
                         return;
                       }
                       // Keys that are missing or not strings stay empty and are left out of the
                       // payload.
                       data->sharing_key = stringMember(*reply->details, n::kServerSharedKey);
                       data->private_key = stringMember(*reply->details, n::kServerPrivateKey);
                       group->leave();
                     });
  group->enter();
  api.sendAPIRequest("GET", api.apiBaseURL() + std::string(api::kGetLogin), std::nullopt,
                     [this, alive, group, data](std::optional<std::string> body) {
                       auto reply = parseEnvelope(body);
                       if (!reply || !reply->success) {
                         if (alive.lock()) {
                           logFailedReply(services_.log, requestName("GET", api::kGetLogin), body);
                         }
                         return;
                       }
                       // The whole details object of the login reply is passed on as the account.
                       data->account = std::move(reply->details);
                       group->leave();
                     });
  // The join runs on the main loop through the task poster. The payload carries only the fields
  // that are present, so it can be as small as the account alone.
  group->notify([this, alive, data, requester] {
    if (!alive.lock()) {
      return;
    }
    util::Json payload = util::Json::object();
    if (data->account) {
      payload[n::kKeyAccount] = *data->account;
    }
    if (data->sharing_key) {
      payload[n::kKeySharingKey] = *data->sharing_key;
    }
    if (data->private_key) {
      payload[n::kKeyPrivateKey] = *data->private_key;
    }
    // Included only when the user session yields a profile.
    if (auto profile = services_.user_session.currentUserProfile()) {
      payload[n::kKeyProfile] = std::move(*profile);
    }
    requester.send(n::kGetMasterKey, payload);
  });
}

void ServerVaultUnlock::storeLoginData(const Payload& user_info) {
  // Only a string "loginData" is cached; any other value, or no payload, keeps the earlier cache.
  if (auto login_data = readString(user_info, n::kKeyLoginData)) {
    services_.session.cacheLoginData(std::move(*login_data));
  }
}

// The passphrase is sent as the request body. Any unusable reply counts as a rejection and answers
// "authPassInvalid".
void ServerVaultUnlock::validatePassphrase(const std::string& authpass, const Requester& requester,
                                           const Payload& user_info) {
  auto& api = services_.api;
  api.sendAPIRequest(
      "POST", api.apiBaseURL() + std::string(api::kIsValidAuthPass),
      util::Json{{n::kServerAuthPass, authpass}},
      [this, alive = std::weak_ptr<bool>(alive_), authpass, requester,
       user_info](std::optional<std::string> body) {
        if (!alive.lock()) {
          return;
        }
        const auto reply = parseEnvelope(body);
        // The failure is logged, but the code still goes on to the rejection below.
        if (!reply || !reply->success) {
          logFailedReply(services_.log, requestName("POST", api::kIsValidAuthPass), body);
        }
        // Only the Boolean true accepts: the text "true" does not.
        const bool accepted = reply && reply->success &&
                              reply->details->value(std::string(n::kServerIsValidAuthPass),
                                                    util::Json()) == util::Json(true);
        if (!accepted) {
          requester.send(n::kAuthPassInvalid);
          return;
        }
        // Kept in the session before the answer, so later vault loads send it as the login query's
        // authPass.
        services_.session.acceptAuthPass(authpass);
        requester.send(n::kAuthPassValid, user_info);
      });
}

// The vault is bound to this tab whether or not the session is unlocked.
void ServerVaultUnlock::sendTabViewKeys(const platform::Page& page, const platform::Tab& tab) {
  auto& session = services_.session;
  session.showVaultIn(tab);
  const Requester requester = Requester::forPage(page);
  // Missing either key: the page is asked for the passphrase and a vault load starts for that same
  // page.
  if (!session.hasBothKeys()) {
    requester.send(n::kGetPassphrase);
    services_.loader.loadVaultData(requester);
    return;
  }
  // Both dereferences rely on hasBothKeys above.
  util::Json payload = {{n::kKeyMasterKey, *session.masterKey()},
                        {n::kKeyOrgKey, *session.orgKey()}};
  if (auto profile = services_.user_session.currentUserProfile()) {
    payload[n::kKeyProfile] = std::move(*profile);
  }
  // Taking the pending operation removes it, so only the first "openTabView" after it was set
  // carries it.
  if (auto pending = session.takePendingTabOperation()) {
    payload[n::kKeyPendingTask] = std::move(*pending);
  }
  // The stored "cardView" text is passed on as it is, for example "false".
  if (auto card_view = services_.store.getSetting(store::setting_names::kCardView)) {
    payload[n::kKeyCardView] = std::move(*card_view);
  }
  requester.send(n::kOpenTabView, payload);
}

}  // namespace extension
