#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(PrintableLogLineTest, escapesControlsAndLeavesOrdinaryLinesAsTheyAre) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"Message from tab : noSuchMessage", "Message from tab : noSuchMessage"},
      {R"(open vault error {"status":"failed","message":"a \"quoted\" \\ path"})",
       R"(open vault error {"status":"failed","message":"a \"quoted\" \\ path"})"},
      {"caf\xC3\xA9 \xF0\x9F\x94\x91 \xE2\x80\xA8", "caf\xC3\xA9 \xF0\x9F\x94\x91 \xE2\x80\xA8"},
      {"", ""},
      {"x\nAll APIs called!", "x\\nAll APIs called!"},
      {"\n\n applicationDidFinishLaunching :  true\nforged",
       "\n\n applicationDidFinishLaunching :  true\\nforged"},
      {"\n\n", "\n\n"},
      {"a\r\nb\tc", "a\\r\\nb\tc"},
      {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
      {"csi\xC2\x9B"
       "31m nel\xC2\x85 nbsp\xC2\xA0",
       "csi\\u009b31m nel\\u0085 nbsp\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printableLogLine(c.text), c.written) << c.text;
  }
}

TEST(PrintableLogLineTest, cutsLongLinesAtACharacterAndSaysHowLongTheyWere) {
  const std::string fits(kMaxLogLineBytes, 'a');
  EXPECT_EQ(printableLogLine(fits), fits);

  const std::string suffix = "... (5242880 bytes)";
  const auto cut = printableLogLine(std::string(5 * 1024 * 1024, 'n'));
  EXPECT_EQ(cut, std::string(kMaxLogLineBytes - suffix.size(), 'n') + suffix);

  // "é" is two bytes: the cut never leaves half of one.
  const std::string accents = std::string(1, 'x') + [] {
    std::string s;
    for (int i = 0; i < 3000; ++i)
      s += "\xC3\xA9";
    return s;
  }();
  const auto cut_accents = printableLogLine(accents);
  EXPECT_LE(cut_accents.size(), kMaxLogLineBytes);
  EXPECT_TRUE(cut_accents.ends_with("\xC3\xA9... (6001 bytes)")) << cut_accents.substr(4000);

  // Nor half of an escape.
  const auto cut_escapes = printableLogLine(std::string(3000, '\x1b'));
  EXPECT_LE(cut_escapes.size(), kMaxLogLineBytes);
  EXPECT_TRUE(cut_escapes.ends_with("\\x1b... (3000 bytes)")) << cut_escapes.substr(4000);
}

TEST(ClippedForLogTest, keepsShortTextAndCutsLongTextAtACharacter) {
  EXPECT_EQ(clippedForLog("bogus"), "bogus");
  EXPECT_EQ(clippedForLog(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(clippedForLog(std::string(65, 'a')), std::string(64, 'a') + "...");
  EXPECT_EQ(clippedForLog("ab\xC3\xA9", 3), "ab...");
}

}  // namespace
}  // namespace platform
