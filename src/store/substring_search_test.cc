#include "store/substring_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace store {
namespace {

// Against std::string_view::find over texts of a small alphabet, so that partial matches (first
// and last bytes agreeing, the middle not) are frequent, and needles that sit across the block
// edges and in the last bytes of the text.
TEST(SubstringSearchTest, findsWhatStringViewFindFinds) {
  std::mt19937 random(11);
  const auto text = [&](std::size_t size) {
    std::string out(size, 'a');
    for (char& c : out) {
      c = "abc\xc3\xa4"[random() % 5];
    }
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string haystack = text(random() % 200);
    std::string needle;
    if (!haystack.empty() && random() % 2 == 0) {
      const std::size_t at = random() % haystack.size();
      needle = haystack.substr(at, 1 + random() % 40);
    } else {
      needle = text(1 + random() % 6);
    }
    const std::size_t from = random() % (haystack.size() + 2);
    for (const auto simd : {SubstringSimd::avx2, SubstringSimd::sse2, SubstringSimd::none}) {
      ASSERT_EQ(findSubstring(haystack, needle, from, simd),
                std::string_view(haystack).find(needle, from))
          << "haystack " << haystack << " needle " << needle << " from " << from << " simd "
          << static_cast<int>(simd);
    }
  }
}

TEST(SubstringSearchTest, edgeCases) {
  const std::string long_text = std::string(100, 'x') + "needle";
  struct Case {
    std::string_view haystack;
    std::string_view needle;
    std::size_t from;
  };
  const Case cases[] = {
      {long_text, "needle", 0},  {long_text, "needle", 94}, {long_text, "needle", 95},
      {long_text, "needlex", 0}, {long_text, "e", 101},     {"", "a", 0},
      {"ab", "abc", 0},          {"abc", "abc", 0},         {"abc", "c", 3},
      {"abc", "a", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findSubstring(c.haystack, c.needle, c.from), c.haystack.find(c.needle, c.from))
        << c.haystack << " / " << c.needle << " / " << c.from;
  }
}

}  // namespace
}  // namespace store
