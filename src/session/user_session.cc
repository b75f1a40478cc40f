#include "session/user_session.h"

#include <filesystem>

#include "util/base64.h"

namespace session {

static_assert(UserSession::kClientId.size() == 35);

UserSession::Program UserSession::runningProgram(std::optional<std::string> identifier) {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return Program{std::move(identifier), error ? std::string() : executable.parent_path().string()};
}

UserSession::UserSession(NerovaAuth& auth, const Program& program) : auth_(auth) {
  if (!program.bundle_identifier) {
    return;
  }
  auth_.setHavingAppExtensionWithAppGroup(std::string(kAppGroup));
  NerovaAuthConfiguration configuration;
  configuration.client_id = std::string(kClientId);
  configuration.scope = {std::string(kScope)};
  configuration.url_scheme = std::string(kUrlScheme);
  configuration.shared_app_target = {program.bundle_path + std::string(kSharedAppTargetSuffix)};
  configuration.service = *program.bundle_identifier;
  configuration.build_type = kBuildType;
  auth_.initWithClientID(configuration);
}

std::optional<util::Json> UserSession::currentUserProfile() const {
  const auto user = auth_.getCurrentUser();
  if (!user || !user->email || !user->name || !user->profile_image_data) {
    return std::nullopt;
  }
  util::Json profile = util::Json::object();
  profile["email"] = *user->email;
  profile["name"] = *user->name;
  profile["picture"] = util::base64Encode(*user->profile_image_data);
  return profile;
}

}  // namespace session
