#include "session/user_session.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/fake_nerova_auth.h"

namespace session {
namespace {

using testing_support::FakeNerovaAuth;

TEST(UserSessionTest, configuresTheSignInComponentOnceWithTheProgramsValues) {
  FakeNerovaAuth auth;
  UserSession user_session(auth, {"com.nerova.keyrona.mac", "/opt/keyrona/bin"});

  EXPECT_EQ(auth.app_groups, std::vector<std::string>{"com.nerova.keyrona.mac"});
  ASSERT_EQ(auth.configurations.size(), 1u);
  const auto& configuration = auth.configurations[0];
  EXPECT_TRUE(std::regex_match(configuration.client_id, std::regex("[0-9]{4}\\.[A-Z0-9]{30}")))
      << configuration.client_id;
  const std::string product = "Keyrona";
  EXPECT_EQ(configuration.scope,
            std::vector<std::string>{product + ".user.READ," + product + ".user.UPDATE," + product +
                                     ".user.DELETE," + product + ".user.CREATE," + product +
                                     ".secrets.READ," + product + ".secrets.CREATE," + product +
                                     ".secrets.UPDATE," + product + ".secrets.DELETE," + product +
                                     ".others.ALL"});
  EXPECT_EQ(configuration.url_scheme, "keyrona");
  EXPECT_EQ(configuration.shared_app_target,
            std::vector<std::string>{"/opt/keyrona/bin/Contents/PlugIns/Keyrona Extension.appex"});
  EXPECT_EQ(configuration.service, "com.nerova.keyrona.mac");
  EXPECT_EQ(configuration.build_type, 2);
}

TEST(UserSessionTest, withoutAProgramIdentifierNothingIsConfigured) {
  FakeNerovaAuth auth;
  UserSession user_session(auth, {std::nullopt, "/opt/keyrona/bin"});
  EXPECT_TRUE(auth.app_groups.empty());
  EXPECT_TRUE(auth.configurations.empty());
}

TEST(UserSessionTest, aProfileNeedsEMailNameAndPictureAndCarriesThePictureInBase64) {
  const struct {
    std::optional<CurrentUser> user;
    std::optional<util::Json> profile;
  } cases[] = {
      {CurrentUser{"ann@example.test", "Ann", std::string("\x89PNG\r\n\x1a\n\xff", 9)},
       util::Json{{"email", "ann@example.test"}, {"name", "Ann"}, {"picture", "iVBORw0KGgr/"}}},
      {CurrentUser{"ann@example.test", "Ann", std::nullopt}, std::nullopt},
      {CurrentUser{"ann@example.test", std::nullopt, "img"}, std::nullopt},
      {CurrentUser{std::nullopt, "Ann", "img"}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeNerovaAuth auth;
    auth.current_user = c.user;
    UserSession user_session(auth, {"com.nerova.keyrona.mac", "/"});
    const auto profile = user_session.currentUserProfile();
    EXPECT_EQ(profile, c.profile) << (profile ? util::dumpCompact(*profile) : "none");
    if (profile) {
      EXPECT_EQ(util::dumpCompact(*profile),
                R"({"email":"ann@example.test","name":"Ann","picture":"iVBORw0KGgr/"})");
    }
  }
}

}  // namespace
}  // namespace session
