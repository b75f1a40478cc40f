/*
 * Exercises SecretQuery against a real KvDB in a temporary directory, running each TEST_P case
 * twice: once with no index ("plain") and once with a SecretSearchIndex over the same store
 * ("indexed"). Tests describe vaults as SecretSpec values, build Secrets or FolderSecrets from
 * them with makeSecret, and store them with load, which also sets "data_loaded" so the lists
 * answer at all. Replies are reduced to names or ids with namesOf and idsOf before comparing. A
 * final non-parameterized test fills a random vault and checks that both modes return identical
 * JSON across many search, filter, page and domain combinations.
 */
#include "store/secret_query.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// Fields left unset stay absent in the record, which lets tests check that missing text is neither
// searched nor sent in entries.
struct SecretSpec {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  // An empty vector still stores a URL list, one with no URLs, while nullopt stores no URL text at
  // all.
  std::optional<std::vector<std::string>> urls{};
  std::optional<std::string> description{};
  std::optional<std::string> tags{};
  std::optional<std::string> classification{};
  std::optional<std::string> direction{};
  bool favorite = false;
  bool shared_to_users = false;
};

// Serves both Secrets and FolderSecrets, which share these fields. URLs are stored as compact JSON
// text of an object with a "urls" array, the same shape as the hand-written secret_urls further
// down.
template <class Record = Secrets>
Record makeSecret(const SecretSpec& spec) {
  Record s;
  s.secretId = spec.id;
  s.secret_name = spec.name;
  if (spec.urls) {
    s.secret_urls = util::dumpCompact(util::Json{{"urls", *spec.urls}});
  }
  s.secret_description = spec.description;
  s.tags = spec.tags;
  s.classification = spec.classification;
  s.sharing_direction = spec.direction;
  s.is_favorite = spec.favorite;
  s.is_shared_to_users = spec.shared_to_users;
  return s;
}

std::vector<std::string> namesOf(const std::optional<util::Json>& reply) {
  std::vector<std::string> names;
  if (reply) {
    for (const auto& entry : reply->at("secrets")) {
      names.push_back(entry.value("secretname", "<none>"));
    }
  }
  return names;
}

// Domain entries carry the id as a string under "secretId", so ids are compared as strings.
std::vector<std::string> idsOf(const util::Json& domain_entries) {
  std::vector<std::string> ids;
  for (const auto& entry : domain_entries) {
    ids.push_back(entry.at("secretId").get<std::string>());
  }
  return ids;
}

using Names = std::vector<std::string>;

// Every behaviour holds both for the store's own queries and for the in-memory index.
enum class Mode { plain, indexed };

class SecretQueryTest : public ::testing::TestWithParam<Mode> {
 protected:
  void load(const std::vector<SecretSpec>& specs) {
    std::vector<Secrets> secrets;
    for (const auto& spec : specs) {
      secrets.push_back(makeSecret(spec));
    }
    ASSERT_TRUE(db_.replaceRecords(secrets));
    // Any value works here, since the query only checks that the setting exists.
    ASSERT_TRUE(db_.setSetting("data_loaded", "true"));
  }

  TempDir dir_;
  RecordingLog log_;
  // Members are built in declaration order: the store needs dir_ and log_, the index needs db_,
  // and query_ needs both.
  KvDB db_{dir_.path(), log_};
  SecretSearchIndex index_{db_};
  SecretQuery query_{db_, GetParam() == Mode::indexed ? &index_ : nullptr};
};

INSTANTIATE_TEST_SUITE_P(Modes, SecretQueryTest, ::testing::Values(Mode::plain, Mode::indexed),
                         [](const auto& mode) {
                           // The mode becomes the test-name suffix, so a failure shows which path
                           // broke.
                           return mode.param == Mode::plain ? "plain" : "indexed";
                         });

// Records exist but "data_loaded" does not. Both lists answer nothing, while the domain list gives
// an empty array rather than no value.
TEST_P(SecretQueryTest, nothingIsListedBeforeTheVaultDataIsLoaded) {
  ASSERT_TRUE(db_.insertRecord(makeSecret({.id = 1, .name = "a", .urls = {{"https://a.com"}}})));
  ASSERT_TRUE(db_.insertRecord(makeSecret<FolderSecrets>({.id = 1, .name = "a"})));

  EXPECT_EQ(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 0), std::nullopt);
  EXPECT_EQ(query_.searchFolderSecrets(std::nullopt, "all", std::nullopt), std::nullopt);
  EXPECT_EQ(query_.secretsForDomain("a.com"), util::Json::array());
}

TEST_P(SecretQueryTest, searchIsOredOverTheFourFieldsAndAndedWithTheFilter) {
  // Notes matches "mail" only through its URL text. Radio is classified "e", lower case, so it is
  // never enterprise.
  load({
      {.id = 1, .name = "Mail Server", .classification = "E", .favorite = true},
      {.id = 2, .name = "Gmail", .classification = "P"},
      {.id = 3, .name = "Bank", .description = "webMAIL login", .favorite = true},
      {.id = 4,
       .name = "Shop",
       .tags = "MAILING",
       .classification = "E",
       .direction = "SHARED_BY_ME",
       .favorite = true,
       .shared_to_users = true},
      {.id = 5, .name = "Wiki", .direction = "SHARED_TO_ME", .favorite = true},
      {.id = 6,
       .name = "Notes",
       .urls = {{"https://intranet.corp", "https://MAIL.corp.net/"}},
       .classification = "P",
       .shared_to_users = true},
      {.id = 7, .name = "Radio", .classification = "e"},
  });
  struct Case {
    std::optional<std::string> search;
    std::optional<std::string> filter;
    Names expected;
  };
  // Trace of the first case: "mail" hits 1 and 2 by name, 3 by description, 4 by tags and 6 by URL
  // text. The favorites are 1, 3, 4 and 5, so both conditions leave Bank, Mail Server and Shop.
  // "not_shared" drops 4 and 6, whose is_shared_to_users is true. "Favorites" with a capital
  // letter is unknown and "" is no search, so that case lists all seven.
  const Case cases[] = {
      {"mail", "favorites", {"Bank", "Mail Server", "Shop"}},
      {"MAIL", "all", {"Bank", "Gmail", "Mail Server", "Notes", "Shop"}},
      {"mail", std::nullopt, {"Bank", "Gmail", "Mail Server", "Notes", "Shop"}},
      {"mail", "enterprise", {"Mail Server", "Shop"}},
      {"mail", "not_shared", {"Bank", "Gmail", "Mail Server"}},
      {std::nullopt, "personal", {"Gmail", "Notes"}},
      {std::nullopt, "enterprise", {"Mail Server", "Shop"}},
      {std::nullopt, "shared_by_me", {"Shop"}},
      {std::nullopt, "shared_to_me", {"Wiki"}},
      {std::nullopt, "favorites", {"Bank", "Mail Server", "Shop", "Wiki"}},
      // No domain: domain matching adds nothing. Unknown filters list everything.
      {std::nullopt,
       "domain_matching",
       {"Bank", "Gmail", "Mail Server", "Notes", "Radio", "Shop", "Wiki"}},
      {std::nullopt,
       "archived",
       {"Bank", "Gmail", "Mail Server", "Notes", "Radio", "Shop", "Wiki"}},
      {"", "Favorites", {"Bank", "Gmail", "Mail Server", "Notes", "Radio", "Shop", "Wiki"}},
      {"corp", std::nullopt, {"Notes"}},
      {"nothing like it", "all", {}},
  };
  // Each case runs unpaged, so the count must equal the number of names listed.
  for (const auto& c : cases) {
    const auto reply = query_.searchSecrets(c.search, c.filter, std::nullopt, std::nullopt);
    EXPECT_EQ(namesOf(reply), c.expected)
        << c.search.value_or("<none>") << " / " << c.filter.value_or("<none>");
    if (c.expected.empty()) {
      EXPECT_EQ(reply, std::nullopt) << "no match is no reply";
    } else if (reply) {
      EXPECT_EQ(reply->at("count"), c.expected.size());
    }
  }
}

TEST_P(SecretQueryTest, pagesComeFromTheNameOrderWithTheCountOfAllMatches) {
  std::vector<SecretSpec> specs;
  // Inserted in reverse id order with zero-padded names, so name order equals numeric order and
  // differs from insertion order. Even numbers are favorites.
  for (int i = 159; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d", i);
    specs.push_back({.id = i, .name = name, .favorite = i % 2 == 0});
  }
  load(specs);
  const auto names = [](int first, int last) {
    Names out;
    for (int i = first; i <= last; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%03d", i);
      out.push_back(name);
    }
    return out;
  };

  // The default size is 50, so page 2 is offset 100, giving s100 to s149, with the count of all
  // 160.
  auto page2 = query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 2);
  EXPECT_EQ(namesOf(page2), names(100, 149));
  ASSERT_TRUE(page2);
  EXPECT_EQ(page2->at("count"), 160);
  // The last page is partial: offset 150 leaves only 10 records.
  EXPECT_EQ(namesOf(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 3)),
            names(150, 159));
  // Offset 200 is past all 160 records, so there is no reply.
  EXPECT_EQ(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 4), std::nullopt);
  // A negative page is clamped to page 0.
  EXPECT_EQ(namesOf(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, -3)),
            names(0, 49));
  // The overflow guard answers nothing here instead of computing a wrapped offset.
  EXPECT_EQ(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, INT64_MAX),
            std::nullopt);
  EXPECT_EQ(
      namesOf(query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, std::nullopt)).size(),
      160U);

  // "S1" folds to "s1", which appears only in s100 to s159, because the other names have 0 after
  // the s. Half of those 60 are even, so 30 favorites fit on one page, and page 1, at offset 50,
  // is empty.
  const auto favourites = query_.searchSecrets("S1", "favorites", std::nullopt, 0);
  ASSERT_TRUE(favourites);
  EXPECT_EQ(favourites->at("count"), 30) << "s100 to s158, every other";
  EXPECT_EQ(namesOf(favourites).size(), 30U);
  EXPECT_EQ(namesOf(favourites).front(), "s100");
  EXPECT_EQ(query_.searchSecrets("S1", "favorites", std::nullopt, 1), std::nullopt);
}

TEST_P(SecretQueryTest, aPageSizeThatIsNotAnIntegerFromOneTo1000CountsAs50) {
  std::vector<SecretSpec> specs;
  // 1100 records let a page size of 1000 fill completely.
  for (int i = 0; i < 1100; ++i) {
    specs.push_back({.id = i, .name = "n" + std::to_string(10000 + i)});
  }
  load(specs);
  // Out-of-range values, negatives, non-numbers, the empty string, decimals and leading spaces all
  // fall back to 50.
  const std::pair<std::string, std::size_t> cases[] = {
      {"25", 25}, {"1", 1},    {"1000", 1000}, {"0", 50},   {"1001", 50},
      {"-5", 50}, {"abc", 50}, {"", 50},       {"2.5", 50}, {" 30", 50},
  };
  for (const auto& [setting, size] : cases) {
    ASSERT_TRUE(db_.setSetting("secrets_per_page", setting));
    const auto page = query_.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 0);
    EXPECT_EQ(namesOf(page).size(), size) << '"' << setting << '"';
    EXPECT_EQ(query_.pageSize(), static_cast<std::int64_t>(size)) << '"' << setting << '"';
  }
}

TEST_P(SecretQueryTest, namesSortIgnoringCaseThenInStoreOrder) {
  // Id 6 has no name; APPLE and apple tie once folded.
  load({{.id = 1, .name = "cherry"},
        {.id = 2, .name = "Banana"},
        {.id = 3, .name = "apple"},
        {.id = 4, .name = "APPLE"},
        {.id = 5, .name = "Äpfel"},
        {.id = 6}});
  const auto reply = query_.searchSecrets(std::nullopt, "all", std::nullopt, 0);
  ASSERT_TRUE(reply);
  Names ids;
  for (const auto& entry : reply->at("secrets")) {
    ids.push_back(entry.at("secretid"));
  }
  // A secret without a name comes first; Ä folds to ä, after every ASCII letter.
  EXPECT_EQ(namesOf(reply), (Names{"<none>", "apple", "APPLE", "Banana", "cherry", "Äpfel"}));
  // The tie between apple (3) and APPLE (4) keeps their store order.
  EXPECT_EQ(ids, (Names{"6", "3", "4", "2", "1", "5"}));
}

TEST_P(SecretQueryTest, searchTextIsLiteralAndFoldsUnicodeCase) {
  load({{.id = 1, .name = "100% cotton"},
        {.id = 2, .name = "1000 cotton"},
        {.id = 3, .name = "a_b"},
        {.id = 4, .name = "axb"},
        {.id = 5, .name = R"(back\slash)"},
        {.id = 6, .name = "backslash"},
        {.id = 7, .name = "Ärzte Kammer"},
        {.id = 8, .name = "STRASSE 5"},
        {.id = 9, .description = "Crème brûlée"},
        {.id = 10, .name = "it's \"quoted\""}});
  // "0%" finds "100% cotton" but not "1000 cotton", and "_" does not match "axb", so neither is a
  // wildcard. "straße" matches "STRASSE" through full case folding. "CRÈME" and the spelling with
  // a combining grave both find the unnamed secret 9 through its description.
  const std::pair<std::string, Names> cases[] = {
      {"%", {"100% cotton"}},
      {"0%", {"100% cotton"}},
      {"_", {"a_b"}},
      {"a_b", {"a_b"}},
      {R"(\)", {R"(back\slash)"}},
      {"ÄRZTE", {"Ärzte Kammer"}},
      {"ärzte", {"Ärzte Kammer"}},
      {"straße", {"STRASSE 5"}},
      {"CRÈME", {"<none>"}},
      {"cre\xcc\x80me", {"<none>"}},  // e + combining grave
      {"'s \"", {"it's \"quoted\""}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(namesOf(query_.searchSecrets(text, std::nullopt, std::nullopt, 0)), expected) << text;
  }
}

// Covers a subdomain, mixed-case hosts, a URL without a scheme, a longer host ending in the name,
// a domain only in the path, user info before "@", a port and a second URL in the list.
TEST_P(SecretQueryTest, aDomainSelectsSecretsByTheHostsOfTheirUrls) {
  load({
      {.id = 1, .name = "plain", .urls = {{"https://example.com/x"}}},
      {.id = 2, .name = "subdomain", .urls = {{"https://mail.example.com"}}},
      {.id = 3, .name = "upper case", .urls = {{"https://Example.COM"}}},
      {.id = 4, .name = "no scheme", .urls = {{"example.com/login"}}},
      {.id = 5, .name = "longer name", .urls = {{"https://notexample.com"}}},
      {.id = 6, .name = "bank", .urls = {{"https://bank.com/login"}}},
      {.id = 7, .name = "second url", .urls = {{"https://other.org", "https://www.example.com/a"}}},
      {.id = 8, .name = "no urls"},
      {.id = 9, .name = "suffix trick", .urls = {{"https://example.com.evil.net/example.com"}}},
      {.id = 10, .name = "user info", .urls = {{"https://example.com@evil.net"}}},
      {.id = 11, .name = "port", .urls = {{"http://intranet.example.com:8080/"}}},
      {.id = 12, .name = "empty list", .urls = std::vector<std::string>{}},
  });
  // example.com matches 1, 2, 3, 4, 7 and 11, but not 5 (notexample.com), 9 (host
  // example.com.evil.net) or 10 (host evil.net). One trailing dot is accepted and two are not.
  // "urls", "https" and "" occur in the stored text but are not hosts, so they match nothing.
  const std::pair<std::string, Names> cases[] = {
      {"example.com", {"1", "2", "3", "4", "7", "11"}},
      {"EXAMPLE.com.", {"1", "2", "3", "4", "7", "11"}},
      {"example.com..", {}},
      {"mail.example.com", {"2"}},
      {"ank.com", {}},
      {"bank.com", {"6"}},
      {"com", {"1", "2", "3", "4", "5", "6", "7", "11"}},
      {"urls", {}},
      {"https", {}},
      {"evil.net", {"9", "10"}},
      {"", {}},
  };
  for (const auto& [domain, expected] : cases) {
    EXPECT_EQ(idsOf(query_.secretsForDomain(domain)), expected) << domain;
  }

  // The same test selects the page's list, so the count and the paging agree with it.
  ASSERT_TRUE(db_.setSetting("secrets_per_page", "2"));
  // The six matches in name order are no scheme, plain, port, second url, subdomain and upper
  // case. At size 2, page 0 holds the first two and page 2, at offset 4, the last two, with count
  // 6.
  const auto first = query_.searchSecrets(std::nullopt, "domain_matching", "example.com", 0);
  EXPECT_EQ(namesOf(first), (Names{"no scheme", "plain"}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at("count"), 6);
  EXPECT_EQ(namesOf(query_.searchSecrets(std::nullopt, "domain_matching", "example.com", 2)),
            (Names{"subdomain", "upper case"}));
  // Only subdomain contains "mail" among the domain's matches, in its URL text.
  const auto narrowed = query_.searchSecrets("MAIL", "domain_matching", "example.com", 0);
  EXPECT_EQ(namesOf(narrowed), (Names{"subdomain"}));
  // No stored host is ank.com or ends in ".ank.com", so the domain list is nothing.
  EXPECT_EQ(query_.searchSecrets(std::nullopt, "domain_matching", "ank.com", std::nullopt),
            std::nullopt);
  // The user's own search stays a substring search of the URL text.
  EXPECT_EQ(namesOf(query_.searchSecrets("ank.com", std::nullopt, std::nullopt, std::nullopt)),
            (Names{"bank"}));
}

TEST_P(SecretQueryTest, entriesCarryTheScriptsKeysInOrderAndLeaveOutAbsentText) {
  // full sets every attribute; bare below sets only the id, name and URLs.
  Secrets full;
  full.secretId = 42;
  full.secret_name = "Full";
  full.secret_type_id = 7;
  full.secretData = "c2VjcmV0";
  full.is_shared = true;
  full.is_shared_to_users = true;
  full.classification = "E";
  full.secureNote = "note";
  full.secret_description = "desc";
  full.secret_logo = "logo.png";
  full.is_favorite = true;
  full.custom_column = "custom";
  full.secret_url = "https://full.example.com";
  full.secret_urls = R"({"urls":["https://full.example.com"]})";
  full.tags = "t1,t2";
  full.sharing_level = 3;
  full.sharing_direction = "SHARED_BY_ME";
  full.autosubmit = true;
  full.accesss_ctrl_configured = true;
  full.request_status = 2;
  full.display_acc_ctrl_icon = true;
  Secrets bare;
  bare.secretId = 43;
  bare.secret_name = "Bare";
  bare.secret_urls = R"({"urls":["https://bare.example.com"]})";
  Secrets no_urls;
  no_urls.secretId = 44;
  ASSERT_TRUE(db_.replaceRecords(std::vector<Secrets>{full, bare, no_urls}));
  ASSERT_TRUE(db_.setSetting("data_loaded", "true"));

  const auto reply = query_.searchSecrets("full", std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(reply);
  // List entries omit secureNote, secret_urls, tags and custom_column. The id and secret_type_id
  // (as "accounttype") are sent as strings.
  EXPECT_EQ(util::dumpCompact(*reply),
            R"({"secrets":[{"secretname":"Full","secretid":"42","isfavourites":true,)"
            R"("sharinglevel":3,"isshared":true,"issharedtousers":true,"displayaccctrlicon":true,)"
            R"("accesssctrlconfigured":true,"requeststatus":2,"classification":"E",)"
            R"("secreturl":"https://full.example.com","accounttype":"7","secretData":"c2VjcmV0",)"
            R"("sharingdirection":"SHARED_BY_ME","autosubmit":true,"logo":"logo.png",)"
            R"("description":"desc"}],"count":1})");
  // For bare, text keys are left out entirely, while flags and numbers appear with their defaults,
  // false and 0, and accounttype is "0".
  EXPECT_EQ(util::dumpCompact(query_.searchSecrets("bare", std::nullopt, std::nullopt, 0)
                                  .value_or(nullptr)
                                  .at("secrets")),
            R"([{"secretname":"Bare","secretid":"43","isfavourites":false,"sharinglevel":0,)"
            R"("isshared":false,"issharedtousers":false,"displayaccctrlicon":false,)"
            R"("accesssctrlconfigured":false,"requeststatus":0,"accounttype":"0",)"
            R"("autosubmit":false}])");

  // Domain entries use their own key spellings and order, and carry secret_urls as the escaped
  // JSON text rather than a list.
  EXPECT_EQ(util::dumpCompact(query_.secretsForDomain("full.example.com")),
            R"([{"secret_name":"Full","secretId":"42","description":"desc","classification":"E",)"
            R"("is_shared":true,"secureNote":"note",)"
            R"("secret_urls":"{\"urls\":[\"https://full.example.com\"]}","tags":"t1,t2",)"
            R"("secretData":"c2VjcmV0","secret_type_id":"7"}])");
  EXPECT_EQ(util::dumpCompact(query_.secretsForDomain("bare.example.com")),
            R"([{"secret_name":"Bare","secretId":"43","is_shared":false,)"
            R"("secret_urls":"{\"urls\":[\"https://bare.example.com\"]}","secret_type_id":"0"}])");
}

// The folder holds 70 secrets, more than the default 50, to show no paging. The single Secrets
// record must not appear.
TEST_P(SecretQueryTest, folderSecretsAreSearchedFilteredAndNeverPaged) {
  load({{.id = 1, .name = "not in the folder"}});
  std::vector<FolderSecrets> folder;
  for (int i = 0; i < 70; ++i) {
    folder.push_back(makeSecret<FolderSecrets>(
        {.id = 100 + i, .name = "f" + std::to_string(100 + i), .favorite = i < 3}));
  }
  ASSERT_TRUE(db_.replaceRecords(folder));

  const auto all = query_.searchFolderSecrets(std::nullopt, "all", std::nullopt);
  EXPECT_EQ(namesOf(all).size(), 70U);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->at("count"), 70);
  // "F10" matches f100 to f109, and only f100 to f102 are favorites.
  EXPECT_EQ(namesOf(query_.searchFolderSecrets("F10", "favorites", std::nullopt)),
            (Names{"f100", "f101", "f102"}));
  EXPECT_EQ(query_.searchFolderSecrets("missing", std::nullopt, std::nullopt), std::nullopt);
}

// The index answers exactly what the store's own queries answer, over a vault with many
// near-matches: the same pages, in the same order, with the same counts.
TEST(SecretQueryAgreementTest, theIndexAndThePlainScanGiveTheSameAnswers) {
  TempDir dir;
  RecordingLog log;
  KvDB db(dir.path(), log);
  // A fixed seed makes the random vault the same on every run.
  std::mt19937 random(7);
  // The words collide on purpose: case variants, Bänk against bank, ß against SS, and literal "%"
  // and "_".
  const std::vector<std::string> words = {"mail", "Mail", "MAIL", "bank", "Bänk", "shop",
                                          "a_b",  "100%", "ß",    "SS",   "x",    "ba"};
  const std::vector<std::string> hosts = {"example.com", "mail.example.com", "notexample.com",
                                          "bank.de",     "BANK.de",          "10.1.1.1"};
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  std::vector<Secrets> secrets;
  for (int i = 0; i < 1200; ++i) {
    // Ids 1150 to 1199 wrap to 0 to 49, so fifty ids occur twice and both modes must treat the
    // duplicates alike.
    SecretSpec spec{.id = i % 1150};  // some ids twice
    if (random() % 50 != 0) {
      spec.name = pick(words) + " " + pick(words) + std::to_string(random() % 40);
    }
    if (random() % 4 != 0) {
      spec.urls = {{"https://" + pick(hosts) + "/" + pick(words)}};
    }
    if (random() % 2 == 0) {
      spec.description = pick(words) + " " + pick(words);
    }
    if (random() % 3 == 0) {
      spec.tags = pick(words);
    }
    // The lower-case "p" is never personal, which both paths must agree on.
    spec.classification = random() % 3 == 0 ? "E" : (random() % 2 == 0 ? "P" : "p");
    if (random() % 5 == 0) {
      spec.direction = random() % 2 == 0 ? "SHARED_BY_ME" : "SHARED_TO_ME";
    }
    spec.favorite = random() % 7 == 0;
    spec.shared_to_users = random() % 3 == 0;
    secrets.push_back(makeSecret(spec));
  }
  ASSERT_TRUE(db.replaceRecords(secrets));
  ASSERT_TRUE(db.setSetting("data_loaded", "true"));
  // A page size of 17 makes page 3 start at offset 51, exercising the index's own offset.
  ASSERT_TRUE(db.setSetting("secrets_per_page", "17"));

  SecretSearchIndex index(db);
  SecretQuery indexed(db, &index);
  SecretQuery plain(db, nullptr);
  // "example.com" hits the URL text, "4" hits the name's number suffix, and "l b" spans two words.
  const std::vector<std::optional<std::string>> searches = {
      std::nullopt, "mail", "MAIL",        "ma",  "a",  "ß",   "ss", "100%",
      "_",          "bänk", "example.com", "zzz", "\"", "l b", "4"};
  const std::vector<std::optional<std::string>> filters = {
      std::nullopt,   "favorites",  "enterprise", "personal",       "shared_by_me",
      "shared_to_me", "not_shared", "all",        "domain_matching"};
  const std::vector<std::optional<std::int64_t>> pages = {0, 3};
  for (const auto& search : searches) {
    for (const auto& filter : filters) {
      for (const auto& page : pages) {
        EXPECT_EQ(indexed.searchSecrets(search, filter, std::nullopt, page),
                  plain.searchSecrets(search, filter, std::nullopt, page))
            << search.value_or("<none>") << " / " << filter.value_or("<none>") << " / "
            << page.value_or(-1);
      }
    }
    EXPECT_EQ(indexed.searchSecrets(search, std::nullopt, std::nullopt, std::nullopt),
              plain.searchSecrets(search, std::nullopt, std::nullopt, std::nullopt))
        << search.value_or("<none>") << ", not paged";
    for (const auto& host : hosts) {
      EXPECT_EQ(indexed.searchSecrets(search, "domain_matching", host, 0),
                plain.searchSecrets(search, "domain_matching", host, 0))
          << search.value_or("<none>") << " on " << host;
    }
  }
  // Includes bare suffixes ("de", "com") and parts of an IP host ("1.1") beside whole hosts.
  for (const std::string domain : {"example.com", "bank.de", "de", "1.1", "10.1.1.1", "com"}) {
    EXPECT_EQ(indexed.secretsForDomain(domain), plain.secretsForDomain(domain)) << domain;
  }
  // The index holds every record, duplicated ids included.
  EXPECT_EQ(index.size(), 1200U) << "the queries above were answered by the index";
}

}  // namespace
}  // namespace store
