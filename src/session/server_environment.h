#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace session {

// Where the servers are and what to trust, from the build's defaults and the environment
// (KEYRONA_ACCOUNTS_URL, KEYRONA_API_BASE_URL, KEYRONA_WEB_APP_URL, KEYRONA_CA_FILE,
// KEYRONA_APP_GROUP_DIR, KEYRONA_NETWORK; see the README). Read once by each program's composition
// root.
struct ServerEnvironment {
  static constexpr const char* kDefaultAccountsUrl = "https://accounts.nerova.com";

  std::string accounts_url = kDefaultAccountsUrl;
  std::optional<std::string> api_base_url;
  // The web application's address; by default the data centre's service address.
  std::optional<std::string> web_app_url;
  std::optional<std::string> ca_file;
  std::optional<std::filesystem::path> app_group_dir;
  // $XDG_CONFIG_HOME, else ~/.config.
  std::filesystem::path config_home;
  std::optional<std::string> network;

  static ServerEnvironment fromProcessEnvironment();
};

}  // namespace session
