#include "hostapp/app_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace hostapp {
namespace {

TEST(AppMessageTest, readsKnownMessagesAndIgnoresIllFormedBodies) {
  using Kind = AppMessage::Kind;
  struct Case {
    std::string_view body;
    std::optional<AppMessage> expected;
  };
  const std::vector<Case> cases = {
      {R"({"message":"signout"})", AppMessage{Kind::signout, std::nullopt}},
      {R"({"message":"safariPreferences"})", AppMessage{Kind::safariPreferences, std::nullopt}},
      {R"({"message":"safariPreferences","browser":"firefox"})",
       AppMessage{Kind::safariPreferences, "firefox"}},
      {R"({"message":"safariPreferences","browser":7})",
       AppMessage{Kind::safariPreferences, std::nullopt}},
      {R"({"message":"signout","extra":[1,2]})", AppMessage{Kind::signout, std::nullopt}},
      // No "message", or not a string there.
      {R"({})", std::nullopt},
      {R"({"name":"signout"})", std::nullopt},
      {R"({"message":1})", std::nullopt},
      {R"({"message":null})", std::nullopt},
      {R"({"message":["signout"]})", std::nullopt},
      {R"({"message":{"message":"signout"}})", std::nullopt},
      // Unknown names: exact and case-sensitive.
      {R"({"message":"SignOut"})", std::nullopt},
      {R"({"message":"signout "})", std::nullopt},
      {R"({"message":"logout"})", std::nullopt},
      {R"({"message":""})", std::nullopt},
      // Not a dictionary at all.
      {R"("signout")", std::nullopt},
      {R"(["signout"])", std::nullopt},
      {"", std::nullopt},
      {"{\"message\":", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseAppMessage(c.body), c.expected) << c.body;
  }
}

}  // namespace
}  // namespace hostapp
