#include "net/url.h"

#include <gtest/gtest.h>

#include "net/form_encoding.h"

namespace net {
namespace {

TEST(UrlTest, escapingKeepsOnlyUnreservedCharactersSoAnIdentifierStaysOneSegmentOrValue) {
  const struct {
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"12345", "12345"},
      {"AbC-9._~", "AbC-9._~"},
      {"1/../../user/orgkey", "1%2F..%2F..%2Fuser%2Forgkey"},
      {"5?x=y#", "5%3Fx%3Dy%23"},
      {"a b+c&d", "a%20b%2Bc%26d"},
      {"%2F", "%252F"},
      {"Ärzte", "%C3%84rzte"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapePathSegment(c.text), c.escaped) << c.text;
    EXPECT_EQ(escapeQueryValue(c.text), c.escaped) << c.text;
    EXPECT_EQ(percentDecode(c.escaped, PlusIsSpace::no), std::string(c.text)) << c.text;
  }
}

TEST(UrlTest, formEncodingRoundTripsAndReadsPlusAsSpace) {
  const std::vector<FormField> fields = {
      {"INPUT_DATA", R"({"name":"a b","url":"https://x.test/?q=1&r=2"})"},
      {"authPass", "ab+/=="},
      {"empty", ""}};
  const std::string text = formEncode(fields);
  EXPECT_EQ(text,
            "INPUT_DATA=%7B%22name%22%3A%22a%20b%22%2C%22url%22%3A%22https%3A%2F%2Fx.test%2F%3Fq%"
            "3D1%26r%3D2%22%7D&authPass=ab%2B%2F%3D%3D&empty=");
  EXPECT_EQ(formDecode(text), fields);
  EXPECT_EQ(formDecode("a=b+c&flag"), (std::vector<FormField>{{"a", "b c"}, {"flag", ""}}));
  EXPECT_EQ(formDecode("a=%zz"), std::nullopt);
  EXPECT_EQ(formDecode("a=%4"), std::nullopt);
}

TEST(UrlTest, parsesHostsAndRecognisesOnlyLoopbackOnes) {
  const struct {
    std::string_view url;
    std::optional<std::string_view> host;
    bool loopback;
  } cases[] = {
      {"https://keyrona.nerova.com/api/json/login?OPERATION_NAME=GET_LOGIN", "keyrona.nerova.com",
       false},
      {"http://127.0.0.1:8080/callback?code=1", "127.0.0.1", true},
      {"http://[::1]:9/", "[::1]", true},
      {"http://localhost/", "localhost", true},
      {"http://127.0.0.1@example.com/", "example.com", false},
      {"http://127.0.0.2/", "127.0.0.2", false},
      {"no url at all", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto parts = parseUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.host.has_value()) << c.url;
    if (parts) {
      EXPECT_EQ(parts->host, *c.host) << c.url;
      EXPECT_EQ(isLoopbackHost(parts->host), c.loopback) << c.url;
    }
  }
}

TEST(UrlTest, extensionPagesAreAbsoluteUrlsOfTheirOwnScheme) {
  const std::pair<std::string_view, bool> cases[] = {
      {"chrome-extension://abcdefghijklmnop/KvTab.html", true},
      {"moz-extension://0a1b2c3d-aaaa-bbbb-cccc-111122223333/KvPopup.html", true},
      {"https://example.com/KvTab.html", true},
      {"KvTab.html", false},
      {"", false},
  };
  for (const auto& [url, absolute] : cases) {
    EXPECT_EQ(isAbsoluteUrlOfAnyScheme(url), absolute) << url;
  }
}

TEST(UrlTest, appendQueryJoinsWithQuestionMarkOrAmpersand) {
  EXPECT_EQ(appendQuery("https://h/p", "a=1"), "https://h/p?a=1");
  EXPECT_EQ(appendQuery("https://h/p?x=0", "a=1"), "https://h/p?x=0&a=1");
  EXPECT_EQ(appendQuery("https://h/p", ""), "https://h/p");
}

}  // namespace
}  // namespace net
