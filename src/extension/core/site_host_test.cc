#include "extension/core/site_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace extension {
namespace {

TEST(SiteHostTest, removesOneLeadingWwwAndIgnoresLetterCase) {
  const struct {
    std::string url;
    std::optional<std::string> site;
  } cases[] = {
      {"https://www.bank.com/login", "bank.com"},
      {"https://WWW.Bank.com/login", "bank.com"},
      {"https://bank.com", "bank.com"},
      // "www." elsewhere in the host is part of another site's name.
      {"https://bawww.nk.com/", "bawww.nk.com"},
      {"https://login.www.bank.com/", "login.www.bank.com"},
      {"https://www.www.a.com/", "www.a.com"},
      {"https://user:pw@www.bank.com:8443/x?y#z", "bank.com"},
      {"not a URL", std::nullopt},
      {"bank.com/login", std::nullopt},
      {"", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostWithoutWWW(c.url), c.site) << c.url;
  }
}

TEST(SiteHostTest, onlyTheSameSiteCompares) {
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"https://www.bank.com/login", "https://bank.com/", true},
      {"https://WWW.Bank.com/login", "https://www.bank.COM/step2", true},
      {"https://bawww.nk.com/", "https://bank.com/", false},
      {"https://www.www.a.com/", "https://a.com/", false},
      {"https://www.www.a.com/", "https://www.a.com/", false},
      {"https://www.www.a.com/", "https://WWW.www.a.com/x", true},
      {"https://evil.com/?https://bank.com", "https://bank.com", false},
      {"not a URL", "not a URL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onSameSite(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace extension
