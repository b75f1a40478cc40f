#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/nerova_auth.h"

namespace testing_support {

// A sign-in component in memory: records its configuration and answers from plain fields.
// Callbacks run at once, inside the call.
class FakeNerovaAuth final : public session::NerovaAuth {
 public:
  std::vector<std::string> app_groups;
  std::vector<session::NerovaAuthConfiguration> configurations;
  std::optional<session::CurrentUser> current_user;
  std::optional<util::Json> dcl_info;
  std::optional<std::string> token;
  std::optional<std::string> token_error;
  int token_requests = 0;
  std::vector<std::string> refused_tokens;
  int revocations = 0;

  void setHavingAppExtensionWithAppGroup(const std::string& app_group) override {
    app_groups.push_back(app_group);
  }
  void initWithClientID(const session::NerovaAuthConfiguration& configuration) override {
    configurations.push_back(configuration);
  }
  void getOAuth2Token(TokenCallback callback) override {
    ++token_requests;
    callback(token, token_error);
  }
  void accessTokenRefused(const std::string& refused) override {
    refused_tokens.push_back(refused);
  }
  bool isUserSignedIn() override { return current_user.has_value(); }
  std::optional<util::Json> getDCLInfoForCurrentUser() override { return dcl_info; }
  std::optional<session::CurrentUser> getCurrentUser() override { return current_user; }
  void revokeAccessToken(RevokeCallback callback) override {
    ++revocations;
    current_user.reset();
    callback(std::nullopt);
  }
  void presentSignIn(session::AuthorizationAgent&, TokenCallback callback) override {
    callback(std::nullopt, "not available in this fake");
  }
};

}  // namespace testing_support
