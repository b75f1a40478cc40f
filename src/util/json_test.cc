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

}  // namespace
}  // namespace util
