#include "console/folded_text.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(FoldedTextTest, listsOfRecordsBecomeACountAndTheFirstNames) {
  util::Json secrets = util::Json::array();
  for (const auto* name : {"Adobe Creative Cloud", "Alarm system code", "Bank"}) {
    secrets.push_back({{"secretname", name}, {"secretid", "1"}});
  }
  const std::pair<util::Json, std::string> cases[] = {
      {{{"secrets", secrets}, {"count", 3}},
       R"({"secrets":[3 secrets: Adobe Creative Cloud, Alarm system code, …],"count":3})"},
      {{{"secretnames", util::Json::array({secrets[2]})}}, R"({"secretnames":[1 secret: Bank]})"},
      {{{"policies", {{{"POLICYNAME", "Strong"}}, {{"POLICYNAME", "Weak"}}}}},
       R"({"policies":[2 policies: Strong, Weak]})"},
      {{{"folders", {{{"foldername", "Work"}}}}}, R"({"folders":[1 folder: Work]})"},
      {{{"ids", {1, 2, 3}}, {"none", util::Json::array()}, {"flag", true}},
       R"({"ids":[1,2,3],"none":[],"flag":true})"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(foldedText(value), expected);
  }
}

TEST(FoldedTextTest, aRecordOfManyMembersShowsItsFirstSix) {
  util::Json record = util::Json::object();
  for (int i = 1; i <= 9; ++i) {
    record["k" + std::to_string(i)] = i;
  }
  EXPECT_EQ(foldedText(record), R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,… (3 more)})");
  record.erase("k9");
  record.erase("k8");
  EXPECT_EQ(foldedText(record), R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7})")
      << "one more member is shown rather than counted";
}

TEST(FoldedTextTest, longStringsAreCutOnACharacterBoundaryAndSayHowLongTheyWere) {
  EXPECT_EQ(foldedText(util::Json(std::string(100, 'x'))),
            "\"" + std::string(32, 'x') + "…\" (100 bytes)");
  // "é" is two bytes: the cut at 32 would split the one that starts at byte 31.
  const std::string accents = std::string(31, 'a') + "ééééééééééééééééééééééé";
  EXPECT_EQ(foldedText(util::Json(accents)),
            "\"" + std::string(31, 'a') + "…\" (" + std::to_string(accents.size()) + " bytes)");
  EXPECT_EQ(foldedText(util::Json("short \"quoted\"")), R"("short \"quoted\"")");
}

}  // namespace
}  // namespace console
