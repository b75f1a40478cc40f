#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "extension/access/server_access_control.h"
#include "extension/api/api_client.h"
#include "extension/core/browser_popover.h"
#include "extension/core/kv_bg.h"
#include "extension/core/message_router.h"
#include "extension/core/page_loads.h"
#include "extension/core/popup_command_router.h"
#include "extension/core/session_state.h"
#include "extension/details/store_secret_details.h"
#include "extension/lists/store_reference_data.h"
#include "extension/lists/store_secret_listing.h"
#include "extension/lock/timed_session_lock.h"
#include "extension/menu/store_in_page_menu.h"
#include "extension/operations/server_favourites_and_audit.h"
#include "extension/operations/server_never_save_and_files.h"
#include "extension/operations/server_secret_editing.h"
#include "extension/playback/auto_login.h"
#include "extension/playback/server_login_playback.h"
#include "extension/popup/full_tab_view.h"
#include "extension/popup/popover_controller.h"
#include "extension/prompts/store_save_prompts.h"
#include "extension/settings/store_settings_commands.h"
#include "extension/sharing/server_sharing.h"
#include "extension/vault/server_vault_loader.h"
#include "extension/vault/server_vault_unlock.h"
#include "extension/vault/vault_key_commands.h"
#include "platform/browser.h"
#include "platform/host_app_launcher.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/reachability.h"
#include "platform/task_poster.h"
#include "platform/timer.h"
#include "session/user_session.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"

namespace extension {

// What the extension reaches the servers with, built by the composition root.
struct ServerAccess {
  session::UserSession& user_session;
  net::HttpClient& http;
  platform::Reachability& reachability;
  // KEYRONA_API_BASE_URL: replaces the data centre's address.
  std::optional<std::string> api_base_url;
  // KEYRONA_WEB_APP_URL: replaces the data centre's web application address.
  std::optional<std::string> web_app_url{};
};

// What the extension needs from the program around it besides the browser and the servers.
struct HostServices {
  // The main loop: joins of several requests complete here.
  platform::TaskPoster& main_loop;
  // Hands a signed-out user over to the host application.
  platform::HostAppLauncher& host_app;
  // The inactivity lock's and the clipboard's timers.
  platform::TimerMaker& timers;
  platform::Pasteboard& pasteboard;
};

// The extension's object graph, built once by the program's composition root (and by tests
// with a fake browser): the session state, the API client, the subsystems, the router and KvBG.
class ExtensionComponents {
 public:
  // The store "KvModel" lives in `data_directory`, opened on first use.
  ExtensionComponents(platform::Browser& browser, platform::Log& log,
                      const std::filesystem::path& data_directory, ServerAccess server,
                      HostServices host);

  KvBG& handler() { return handler_; }
  SessionState& session() { return session_; }
  // The lock, for what locks the vault from outside: the desktop's screen lock and sleep.
  TimedSessionLock& sessionLock() { return lock_; }

 private:
  SessionState session_;
  store::KvDB store_;
  session::UserSession& user_session_;
  ApiClient api_;
  // Writers of Secrets on the main thread tell the index what they changed (see
  // SecretSearchIndex): adds, edits, deletes and favourites call secretsChanged(ids). The vault
  // load's worker writes through its own connection; the index sees that by itself.
  store::SecretSearchIndex secret_index_;
  store::SecretQuery secret_query_;
  store::ReferenceQuery reference_query_;
  BrowserPopover popover_;
  PopoverController popover_controller_;
  TimedSessionLock lock_;
  StoreSettingsCommands settings_;
  StoreSecretListing listing_;
  StoreReferenceData reference_;
  StoreSecretDetails details_;
  ServerAccessControl access_;
  // The tabs' automatic logins and pending save prompts; the lock forgets them.
  AutoLogin auto_login_;
  StoreSavePrompts prompts_;
  ServerLoginPlayback playback_;
  ServerSecretEditing editing_;
  ServerFavouritesAndAudit favourites_;
  ServerSharing sharing_;
  ServerNeverSaveAndFiles never_save_;
  StoreInPageMenu menu_;
  ServerVaultLoader loader_;
  ServerVaultUnlock unlock_;
  VaultKeyCommands key_commands_;
  PageLoads page_loads_;
  FullTabView full_tab_view_;
  RouterTargets targets_;
  MessageRouter router_;
  PopupCommandRouter popup_commands_;
  KvBG handler_;
};

}  // namespace extension
