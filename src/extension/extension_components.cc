#include "extension/extension_components.h"

namespace extension {

ExtensionComponents::ExtensionComponents(platform::Browser& browser, platform::Log& log,
                                         const std::filesystem::path& data_directory,
                                         ServerAccess server)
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
      // "getFolderSecrets" asks the server through the API layer once it is wired here.
      listing_({.db = store_,
                .secrets = secret_query_,
                .reference = reference_query_,
                .log = log,
                .request_folder_secrets = {}}),
      reference_(reference_query_),
      popover_(browser, log),
      router_(RouterTargets{.session = session_,
                            .lock = unbuilt_,
                            .unlock = unbuilt_,
                            .loader = unbuilt_,
                            .popup = unbuilt_,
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
  popover_.setCommandHandler(unbuilt_);
}

}  // namespace extension
