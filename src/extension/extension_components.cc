/*
 * Builds the extension's whole object graph in one constructor initializer list, which runs in the
 * header's member declaration order, so each member may only take references to members declared
 * above it, e.g. session_ before api_ and lock_. Subsystems that need later members get lambdas
 * capturing this instead, such as the lock's hooks into prompts_ and auto_login_ or editing's hook
 * into targets_; calling one before construction ends would reach an unbuilt member. The details
 * object is shared by access control, playback and the menu through such lambdas, and the body
 * finally connects the popover controller to the popup command router.
 */
#include "extension/extension_components.h"

#include "extension/lists/folder_secrets_request.h"
#include "extension/vault/vault_record_mapping.h"
#include "extension/vault/vault_store_writer.h"

namespace extension {

ExtensionComponents::ExtensionComponents(platform::Browser& browser, platform::Log& log,
                                         const std::filesystem::path& data_directory,
                                         ServerAccess server, HostServices host)
    : store_(data_directory, log, {.stop_process = {}, .retry_timers = &host.timers}),
      user_session_(server.user_session),
      api_(ApiClient::Services{.auth = server.user_session.auth(),
                               .http = server.http,
                               .reachability = server.reachability,
                               .session = session_,
                               .log = log},
           std::move(server.api_base_url)),
      secret_index_(store_),
      secret_query_(store_, &secret_index_),
      reference_query_(store_, log),
      popover_(browser),
      popover_controller_(log),
      lock_({.session = session_,
             .popover = popover_,
             .store = store_,
             .auth = server.user_session.auth(),
             .host_app = host.host_app,
             .pasteboard = host.pasteboard,
             .timers = host.timers,
             .main_loop = host.main_loop,
             .log = log,
             .forget_save_prompts = [this] { prompts_.forgetAll(); },
             .forget_auto_logins = [this] { auto_login_.forgetAll(); }}),
      settings_(store_, lock_, log),
      listing_({.db = store_,
                .secrets = secret_query_,
                .reference = reference_query_,
                .log = log,
                .request_folder_secrets =
                    [this](const std::string& folder_id, auto done) {
                      // Folder secrets are requested through the shared API client; the reply is
                      // then stored by the hook below.
                      requestFolderSecrets(api_, folder_id, std::move(done));
                    },
                .store_folder_secrets =
                    [this, &log](const util::Json& list) {
                      // A new VaultStoreWriter over the same store and log is made for each stored
                      // list.
                      return VaultStoreWriter(store_, log).storeFolderSecrets(list);
                    }}),
      reference_(reference_query_),
      details_({.db = store_,
                .reference = reference_query_,
                .api = api_,
                .main_loop = host.main_loop,
                .log = log}),
      access_({.api = api_,
               .checkout_details =
                   [this](const std::string& secret_id, const util::Json& checkout) {
                     // Checkout replies are merged with the stored secret by the details object,
                     // so access control keeps no copy of that logic.
                     return details_.checkoutSecretDetails(secret_id, checkout);
                   },
               .log = log}),
      auto_login_(log),
      prompts_({.session = session_,
                .db = store_,
                .secrets = secret_query_,
                .reference = reference_query_,
                .log = log}),
      playback_({.api = api_,
                 .auto_login = auto_login_,
                 .browser = browser,
                 .fetch_details =
                     [this](const std::string& secret_id, auto done) {
                       // Playback gets its details the same way the popup does, so an
                       // access-controlled secret is asked of the server here too.
                       details_.fetchSecretDetails(secret_id, std::move(done));
                     },
                 .show_pending_prompt =
                     [this](const platform::Tab& tab) { prompts_.showPendingPrompt(tab); },
                 .log = log}),
      editing_(
          {.api = api_,
           .db = store_,
           .index = secret_index_,
           .returned_secret =
               [](const util::Json& returned, store::SecretAttributes secret) {
                 // Server replies to adds and edits are mapped with the folder-view keys onto the
                 // secret being edited.
                 return secretFromServer(returned, SecretKeys::folderView, std::move(secret));
               },
           // Whatever the router's prompts are: adding or saving from a prompt ends it.
           .discard_pending_prompt =
               [this](const platform::Tab& tab) { targets_.prompts.discardPendingPrompt(tab); },
           .popup = popover_,
           .main_loop = host.main_loop,
           .log = log}),
      favourites_({.api = api_, .db = store_, .index = secret_index_, .log = log}),
      sharing_(api_),
      never_save_({.api = api_, .db = store_, .log = log}),
      menu_({.db = store_,
             .secrets = secret_query_,
             .reference = reference_query_,
             .secret_details =
                 [this](const std::string& secret_id, auto done) {
                   // The in-page menu also fetches through the details object, sharing its store
                   // and server paths.
                   details_.fetchSecretDetails(secret_id, std::move(done));
                 },
             .log = log}),
      loader_({.api = api_,
               .session = session_,
               .send_first_page =
                   [this](const Requester& requester) { listing_.sendFirstPage(requester); },
               .main_loop = host.main_loop,
               .log = log},
              data_directory),
      unlock_({.session = session_,
               .api = api_,
               .user_session = user_session_,
               .store = store_,
               .loader = loader_,
               .host_app = lock_,
               .main_loop = host.main_loop,
               .log = log}),
      key_commands_(session_, popover_, lock_),
      page_loads_(session_, playback_),
      full_tab_view_({.browser = browser,
                      .session = session_,
                      .popover = popover_,
                      .web_app_url =
                          [this, web_app_url = std::move(server.web_app_url)] {
                            // The override is moved into the lambda; without one, the address is
                            // built at each call from the current data centre's service origin
                            // plus "/", so a later change of data centre is picked up.
                            return web_app_url.value_or(
                                ApiClient::serviceOrigin(session_.currentDataCentre()) + "/");
                          },
                      .log = log}),
      targets_({.session = session_,
                .page_loads = page_loads_,
                .lock = lock_,
                .unlock = unlock_,
                .keys = key_commands_,
                .loader = loader_,
                .popup = full_tab_view_,
                .settings = settings_,
                .listing = listing_,
                .reference = reference_,
                .details = details_,
                .editing = editing_,
                .favourites = favourites_,
                .access = access_,
                .sharing = sharing_,
                .never_save = never_save_,
                .prompts = prompts_,
                .menu = menu_,
                .playback = playback_,
                .log = log}),
      router_(targets_),
      popup_commands_(targets_, popover_),
      handler_(router_, session_, popover_controller_, log) {
  // Set in the body because the popover controller is built long before the popup command router,
  // which it cannot take at construction.
  popover_controller_.setCommandHandler(popup_commands_);
}

}  // namespace extension
