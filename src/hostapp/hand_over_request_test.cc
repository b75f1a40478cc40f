#include "hostapp/hand_over_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace hostapp {
namespace {

TEST(HandOverRequestTest, onlyNoArgumentOrOneRequestOpensTheWindow) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::optional<std::string>> parameter;  // outer: opens the window
  };
  const std::vector<Case> cases = {
      {{}, std::optional<std::string>()},
      {{"--logout"}, std::optional<std::string>("logout")},
      {{"--prdt"}, std::optional<std::string>("prdt")},
      {{"--help"}, std::nullopt},
      {{"--"}, std::nullopt},
      {{"logout"}, std::nullopt},
      {{"-l"}, std::nullopt},
      {{"signin"}, std::nullopt},
      {{"--logout", "--logout"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto start = windowStartOf(c.args);
    ASSERT_EQ(start.has_value(), c.parameter.has_value()) << testing::PrintToString(c.args);
    if (start) {
      EXPECT_EQ(start->parameter, *c.parameter) << testing::PrintToString(c.args);
    }
  }
}

TEST(HandOverRequestTest, onlyTheExactLogoutParameterSignsOut) {
  const std::vector<std::pair<std::optional<std::string>, HandOver>> cases = {
      {"logout", HandOver::logout},  {std::nullopt, HandOver::none}, {"", HandOver::none},
      {"Logout", HandOver::none},    {"logout ", HandOver::none},    {" logout", HandOver::none},
      {"logoutnow", HandOver::none}, {"signout", HandOver::none},
  };
  for (const auto& [parameter, expected] : cases) {
    EXPECT_EQ(handOverOf(parameter), expected) << parameter.value_or("(none)");
  }
}

}  // namespace
}  // namespace hostapp
