#include "devserver/form.h"

#include <gtest/gtest.h>

#include "devserver/request_log.h"

namespace devserver {
namespace {

TEST(FormTest, decodesFormEncoding) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Params params = parseForm("a=1&b=x+y%20z&empty=&flag&a=2&bad=%zz%4&pct=%3D%26");
  EXPECT_EQ(Pairs(params.begin(), params.end()), (Pairs{{"a", "1"},
                                                        {"a", "2"},
                                                        {"b", "x y z"},
                                                        {"bad", "%zz%4"},
                                                        {"empty", ""},
                                                        {"flag", ""},
                                                        {"pct", "=&"}}));
}

TEST(FormTest, encodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(percentEncode("aZ09-._~ /?&=+é"), "aZ09-._~%20%2F%3F%26%3D%2B%C3%A9");
  EXPECT_EQ(parseForm("v=" + percentEncode("a b&c=d+é")).begin()->second, "a b&c=d+é");
}

TEST(RequestLogTest, redactsSensitiveQueryValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=abc",
       "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1&authPass=[redacted]"},
      {"/cb?code=xyz&state=s", "/cb?code=[redacted]&state=s"},
      {"/x?AUTHPASS=1&token=2&refresh_token=3",
       "/x?AUTHPASS=[redacted]&token=[redacted]&refresh_token=[redacted]"},
      {"/plain/path", "/plain/path"},
      {"/x?flag&code", "/x?flag&code"},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(redactedTarget(target), expected) << target;
  }
}

}  // namespace
}  // namespace devserver
