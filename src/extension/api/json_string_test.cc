#include "extension/api/json_string.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/recording_log.h"

namespace extension {
namespace {

TEST(JsonStringTest, writesCompactTextOfADictionaryAndNothingForAnythingElse) {
  testing_support::RecordingLog log;
  EXPECT_EQ(jsonString(util::Json::object(), log), "{}");
  EXPECT_EQ(jsonString(util::Json{{"name", "a b"}, {"n", 1.5}, {"list", {true, nullptr}}}, log),
            R"({"name":"a b","n":1.5,"list":[true,null]})");
  EXPECT_EQ(jsonString(util::Json{{"Ärzte", "😀"}}, log), "{\"Ärzte\":\"😀\"}");
  EXPECT_EQ(jsonString(util::Json::array({1}), log), "");
  EXPECT_EQ(jsonString(util::Json("text"), log), "");
  EXPECT_EQ(jsonString(util::Json{{"n", std::numeric_limits<double>::quiet_NaN()}}, log), "");
  EXPECT_TRUE(log.lines.empty());

  EXPECT_EQ(jsonString(util::Json{{"bad", std::string("\xff")}}, log), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with("error ")) << log.lines[0];
}

}  // namespace
}  // namespace extension
