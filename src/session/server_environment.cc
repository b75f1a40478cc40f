#include "session/server_environment.h"

#include <cstdlib>

namespace session {
namespace {

// A variable that is set and not empty.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace

ServerEnvironment ServerEnvironment::fromProcessEnvironment() {
  ServerEnvironment environment;
  if (auto accounts = variable("KEYRONA_ACCOUNTS_URL")) {
    environment.accounts_url = *accounts;
  }
  environment.api_base_url = variable("KEYRONA_API_BASE_URL");
  environment.web_app_url = variable("KEYRONA_WEB_APP_URL");
  environment.ca_file = variable("KEYRONA_CA_FILE");
  if (auto group = variable("KEYRONA_APP_GROUP_DIR")) {
    environment.app_group_dir = *group;
  }
  if (auto config = variable("XDG_CONFIG_HOME")) {
    environment.config_home = *config;
  } else {
    environment.config_home = std::filesystem::path(variable("HOME").value_or(".")) / ".config";
  }
  environment.network = variable("KEYRONA_NETWORK");
  return environment;
}

}  // namespace session
