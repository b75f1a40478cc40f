#include "util/json.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

// Writers that build JSON text by hand must write strings exactly as the rest of the program
// does, so that stored texts compare equal whichever writer made them.
TEST(AppendJsonStringTest, escapesEveryByteAsDumpCompactDoes) {
  std::string every_ascii_byte;
  for (int byte = 0; byte < 0x80; ++byte) {
    every_ascii_byte += static_cast<char>(byte);
  }
  for (const std::string& text :
       {every_ascii_byte, std::string(), std::string("caf\xC3\xA9 \xF0\x9F\x94\x91 \xE2\x82\xAC"),
        std::string(R"(a "quoted" \path\ /slash/)")}) {
    std::string written = "[";
    appendJsonString(written, text);
    written += "]";
    EXPECT_EQ(written, dumpCompact(Json::array({text})));
    EXPECT_EQ(parseJson(written).value()[0].get<std::string>(), text);
  }
}

// `depth` arrays (or objects under key "a") around a zero.
std::string nested(std::size_t depth, char open) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += open == '[' ? "[" : R"({"a":)";
  }
  text += '0';
  text.append(depth, open == '[' ? ']' : '}');
  return text;
}

// Copying, comparing or freeing JSON recurses once per level: text nested deeper than the
// limit is refused before anything of it is built, so no stack can overflow.
TEST(ParseJsonTest, refusesNestingDeeperThanTheLimit) {
  static_assert(kMaxJsonDepth == 256);
  const struct {
    std::size_t depth;
    bool accepted;
  } cases[] = {{1, true}, {255, true}, {256, true}, {257, false}, {100'000, false}};
  for (const auto& c : cases) {
    for (const char open : {'[', '{'}) {
      const auto text = nested(c.depth, open);
      const auto parsed = readJson(text);
      EXPECT_EQ(parsed.ok(), c.accepted) << c.depth << open;
      if (parsed.ok()) {
        EXPECT_EQ(dumpCompact(parsed.value()), text);
      } else {
        EXPECT_EQ(parsed.error(), JsonError::too_deep) << c.depth << open;
        EXPECT_FALSE(parseJson(text).has_value());
      }
    }
  }
  EXPECT_EQ(readJson("[1,").error(), JsonError::malformed);
  EXPECT_EQ(readJson(nested(300, '[').substr(0, 200)).error(), JsonError::malformed);
}

TEST(ParseJsonTest, stopsAtTheFirstValuePastTheCallersLimit) {
  // Three values: the array and its two elements; an object's keys are not values.
  EXPECT_TRUE(readJson("[1,2]", 3).ok());
  EXPECT_EQ(readJson("[1,2]", 2).error(), JsonError::too_many_values);
  EXPECT_TRUE(readJson(R"({"a":{"b":1}})", 3).ok());
  EXPECT_EQ(readJson(R"({"a":{"b":1}})", 2).error(), JsonError::too_many_values);
  EXPECT_EQ(readJson("[1,2", 2).error(), JsonError::too_many_values);
  EXPECT_EQ(readJson("[1,2", 3).error(), JsonError::malformed);
}

// Objects keep the text's key order; a repeated key keeps its first place and its last value,
// in small objects and in ones large enough to be indexed while they are read.
TEST(ParseJsonTest, keepsKeyOrderAndTakesTheLastOfRepeatedKeys) {
  for (const int keys : {3, 1000}) {
    std::string text = "{";
    std::string expected = "{";
    for (int i = keys - 1; i >= 0; --i) {
      text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
      expected += "\"k" + std::to_string(i) + "\":" + (i == 1 ? "\"again\"" : std::to_string(i)) +
                  (i > 0 ? "," : "}");
    }
    text += R"("k1":"again"})";
    const auto parsed = parseJson(text);
    ASSERT_TRUE(parsed.has_value()) << keys;
    EXPECT_EQ(parsed->size(), static_cast<std::size_t>(keys));
    EXPECT_EQ(dumpCompact(*parsed), expected) << keys;
  }
  EXPECT_EQ(dumpCompact(parseJson(R"({"a":{"b":[1,{"c":null}],"b":true},"d":-1.5})").value()),
            R"({"a":{"b":true},"d":-1.5})");
}

}  // namespace
}  // namespace util
