#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/nerova_auth.h"
#include "util/json.h"

namespace session {

// The program's one account session, built by its composition root before anything asks for
// a token, a sign-in state or a sign-out. Building it configures the sign-in component with
// the values below, when the program has an identifier; it keeps no other state.
class UserSession {
 public:
  // The app group shared by the host app and the extension: the host app's identifier.
  static constexpr std::string_view kAppGroup = "com.nerova.keyrona.mac";
  // Four digits, a point, thirty upper-case letters and digits.
  static constexpr std::string_view kClientId = "1000.K7R4N2Q9X3M8W1V6B5T0Z2L4P7H9D3";
  static constexpr std::string_view kScope =
      "Keyrona.user.READ,Keyrona.user.UPDATE,Keyrona.user.DELETE,Keyrona.user.CREATE,"
      "Keyrona.secrets.READ,Keyrona.secrets.CREATE,Keyrona.secrets.UPDATE,Keyrona.secrets.DELETE,"
      "Keyrona.others.ALL";
  static constexpr std::string_view kUrlScheme = "keyrona";
  static constexpr std::string_view kSharedAppTargetSuffix =
      "/Contents/PlugIns/Keyrona Extension.appex";
  static constexpr int kBuildType = 2;

  // Who is running: the program's identifier (none: nothing is configured) and the folder it
  // was installed in.
  struct Program {
    std::optional<std::string> bundle_identifier;
    std::string bundle_path;
  };

  // The running program with `identifier`: its folder is the one holding its executable.
  static Program runningProgram(std::optional<std::string> identifier);

  UserSession(NerovaAuth& auth, const Program& program);

  NerovaAuth& auth() { return auth_; }

  // {"email", "name", "picture" (Base64 of the image)} of the signed-in user; nothing when no
  // one is signed in or any of the three is unknown.
  std::optional<util::Json> currentUserProfile() const;

 private:
  NerovaAuth& auth_;
};

}  // namespace session
