#include "util/base64.h"

#include <gtest/gtest.h>

namespace util {
namespace {

using namespace std::string_view_literals;

TEST(Base64Test, encodesWithPaddingAndDecodesBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {""sv, ""sv},        {"f"sv, "Zg=="sv},        {"fo"sv, "Zm8="sv},
      {"foo"sv, "Zm9v"sv}, {"foob"sv, "Zm9vYg=="sv}, {"\xff\xfe\x00\x01"sv, "//4AAQ=="sv},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Decode(text), std::string(bytes));
  }
}

TEST(Base64Test, refusesTextThatIsNotPaddedStandardBase64) {
  for (const auto text : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zm8=", "Zm-_"}) {
    EXPECT_FALSE(base64Decode(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace util
