#include "extension/extension_components.h"

#include "extension/api_endpoints.h"
#include "extension/reply_envelope.h"

namespace extension {

ExtensionComponents::ExtensionComponents(platform::Browser& browser, platform::Log& log,
                                         const std::filesystem::path& data_directory,
                                         ServerAccess server, HostServices host)
    : store_(data_directory, log),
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
      unbuilt_(log),
      settings_(store_, log),
      listing_(
          {.db = store_,
           .secrets = secret_query_,
           .reference = reference_query_,
           .log = log,
           .request_folder_secrets = [this](const std::string& folder_id,
                                            auto done) { requestFolderSecrets(folder_id, done); }}),
      reference_(reference_query_),
      popover_(browser, log),
      loader_({.api = api_,
               .session = session_,
               .listing = listing_,
               .main_loop = host.main_loop,
               .log = log},
              data_directory),
      unlock_({.session = session_,
               .api = api_,
               .user_session = user_session_,
               .store = store_,
               .loader = loader_,
               .host_app = host.host_app,
               .main_loop = host.main_loop,
               .log = log}),
      key_commands_(session_, popover_, unbuilt_, unbuilt_),
      router_(RouterTargets{.session = session_,
                            .lock = unbuilt_,
                            .unlock = unlock_,
                            .loader = loader_,
                            .popup = key_commands_,
                            .settings = settings_,
                            .listing = listing_,
                            .reference = reference_,
                            .details = unbuilt_,
                            .editing = unbuilt_,
                            .favourites = unbuilt_,
                            .access = unbuilt_,
                            .sharing = unbuilt_,
                            .never_save = unbuilt_,
                            .prompts = unbuilt_,
                            .menu = unbuilt_,
                            .playback = unbuilt_,
                            .log = log}),
      handler_(router_, session_, popover_, log) {
  popover_.setCommandHandler(key_commands_);
}

void ExtensionComponents::requestFolderSecrets(
    const std::string& folder_id, std::function<void(std::optional<util::Json>)> done) {
  api_.sendAPIRequest("GET", api_.apiBaseURL() + api::folderSecretsPath(folder_id), std::nullopt,
                      [done = std::move(done)](std::optional<std::string> body) {
                        auto envelope = parseEnvelope(body);
                        if (!envelope || !envelope->success || !envelope->details) {
                          done(std::nullopt);
                          return;
                        }
                        done(std::move(envelope->details));
                      });
}

}  // namespace extension
