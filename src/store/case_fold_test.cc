#include "store/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace store {
namespace {

TEST(CaseFoldTest, foldsWhatUsersConsiderTheSameLettersAlike) {
  const struct {
    std::string a;
    std::string b;
  } same[] = {
      {"Ärzte", "ärzte"},
      {"ÉCOLE", "école"},
      {"E\u0301cole", "école"},  // decomposed and composed é
      {"Straße", "STRASSE"},
      {"\u1E9E", "ss"},          // capital sharp s
      {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"},  // final sigma
      {"ǅ", "ǆ"},                // title case digraph
      {"MAIL.Example.COM", "mail.example.com"},
  };
  for (const auto& c : same) {
    EXPECT_EQ(foldCase(c.a), foldCase(c.b)) << c.a << " / " << c.b;
  }
  const struct {
    std::string a;
    std::string b;
  } different[] = {
      {"é", "e"},
      {"ä", "a"},
      {"ß", "s"},
  };
  for (const auto& c : different) {
    EXPECT_NE(foldCase(c.a), foldCase(c.b)) << c.a << " / " << c.b;
  }
}

TEST(CaseFoldTest, keepsAsciiOtherThanLettersAndReplacesInvalidUtf8) {
  EXPECT_EQ(foldCase("A%_\\'\"Z 09"), "a%_\\'\"z 09");
  EXPECT_EQ(foldCase(""), "");
  EXPECT_EQ(foldCase("Ab\xC3"), "ab\xEF\xBF\xBD");
}

}  // namespace
}  // namespace store
