#include "store/url_host.h"

#include <gtest/gtest.h>

#include <string>

namespace store {
namespace {

TEST(UrlHostTest, readsTheHostOfUrlsWithAndWithoutScheme) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://example.com/x", "example.com"},
      {"https://Mail.Example.COM", "Mail.Example.COM"},
      {"example.com/login", "example.com"},
      {"example.com", "example.com"},
      {"//cdn.example.com/a", "cdn.example.com"},
      {"http://user:pw@host.example.com:8080/p?q#f", "host.example.com"},
      {"https://example.com@evil.net/", "evil.net"},
      {"localhost:3000/app", "localhost"},
      {"https://example.com./", "example.com"},
      {"https://[::1]:8443/", "[::1]"},
      {"  https://spaced.example.com  ", "spaced.example.com"},
      {"https://example.com?next=https://evil.net", "example.com"},
      {"https://example.com\\@evil.net", "example.com"},
      {"ftp+ssh://files.example.com", "files.example.com"},
      {"", ""},
      {"https://", ""},
  };
  for (const auto& [url, host] : cases) {
    EXPECT_EQ(urlHost(url), host) << url;
  }
}

TEST(UrlHostTest, tellsAddressesFromNames) {
  const std::pair<std::string_view, bool> cases[] = {
      {"10.1.1.1", true},
      {"[::1]", true},
      {"1", true},
      {"", false},
      {"example.com", false},
      {"10.1.1.1a", false},
      {"1-2.example", false},
      {"xn--80ak6aa92e", false},
  };
  for (const auto& [host, address] : cases) {
    EXPECT_EQ(isIpLiteral(host), address) << host;
  }
}

TEST(UrlHostTest, aDomainMatchesItsHostsAndTheHostsBelowIt) {
  struct Case {
    std::string_view domain;
    std::string_view urls;
    bool matches;
  };
  const Case cases[] = {
      {"example.com", R"({"urls":["https://example.com/x"]})", true},
      {"example.com", R"({"urls":["https://mail.example.com"]})", true},
      {"example.com", R"({"urls":["https://Example.COM"]})", true},
      {"example.com", R"({"urls":["example.com/login"]})", true},
      {"example.com", R"({"urls":["https://other.net","https://www.example.com"]})", true},
      {"Example.Com", R"({"urls":["https://EXAMPLE.com"]})", true},
      {"bücher.de", R"({"urls":["https://BÜCHER.de"]})", true},
      {"example.com", R"({"urls":["https://\u0045xample.com"]})", true},
      {"example.com", R"( { "urls" : [ "https://example.com" ], "more": 1 } )", true},
      {"example.com", R"({"urls":["https://notexample.com"]})", false},
      {"ank.com", R"({"urls":["https://bank.com"]})", false},
      {"example.com", R"({"urls":["https://example.com.evil.net"]})", false},
      {"example.com", R"({"urls":["https://evil.net/example.com"]})", false},
      {"urls", R"({"urls":["https://example.com"]})", false},
      {"https", R"({"urls":["https://example.com"]})", false},
      {"1.1", R"({"urls":["http://10.1.1.1"]})", false},
      {"10.1.1.1", R"({"urls":["http://10.1.1.1"]})", true},
      {"", R"({"urls":["https://example.com"]})", false},
      {".", R"({"urls":["https://example.com"]})", false},
      {"example.com", R"({"urls":[]})", false},
      {"example.com", R"({"urls":"https://example.com"})", false},
      {"example.com", "https://example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlListMatchesDomain(c.urls, domainKey(c.domain)), c.matches)
        << c.domain << " in " << c.urls;
  }
}

TEST(UrlHostTest, readsEveryFormOfAUrlList) {
  EXPECT_EQ(urlsOfUrlList(R"({"urls":["a","b\"c","\ud83d\ude00",""]})"),
            (std::vector<std::string>{"a", "b\"c", "\xf0\x9f\x98\x80", ""}));
  EXPECT_EQ(urlsOfUrlList(R"({"urls":["a",1,null,"b"]})"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(urlsOfUrlList(R"({"urls":["unterminated]})"), std::nullopt);
  EXPECT_EQ(urlsOfUrlList(R"({"other":["a"]})"), std::nullopt);
}

}  // namespace
}  // namespace store
