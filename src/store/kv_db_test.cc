/*
 * Tests KvDB, a record store kept in an SQLite file, through its public calls only. Each fixture
 * test gets a fresh temporary directory and one store that creates its files on first use. The
 * tests cover round-tripping every entity across a restart, filtering, sorting, paging,
 * first-match update and delete, whole-entity clear and replace, and the settings helpers. Two
 * standalone tests cover checkpointing on commit and writes made while another connection holds
 * the write lock. Predicates are built from attribute names and rejected as a whole when they do
 * not fit the entity.
 */
#include "store/kv_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::ManualClock;
using testing_support::RecordingLog;
using testing_support::TempDir;

// Builds a Secrets with only its id and name set, so every other attribute keeps its default;
// tests rely on that to check how absent values round-trip.
Secrets secret(std::int64_t id, std::string name) {
  Secrets s;
  s.secretId = id;
  s.secret_name = std::move(name);
  return s;
}

// Builds a Folders record from id, name and parent id; giving several folders the same parent
// creates several matches for the first-match update rules.
Folders folder(std::int64_t id, std::string name, std::int64_t parent) {
  Folders f;
  f.id = id;
  f.name = std::move(name);
  f.parent_id = parent;
  return f;
}

std::vector<std::string> namesOf(const std::optional<std::vector<Secrets>>& secrets) {
  std::vector<std::string> names;
  for (const auto& s : secrets.value_or(std::vector<Secrets>{})) {
    names.push_back(s.secret_name.value_or("<none>"));
  }
  return names;
}

// Members are initialised in declaration order, so dir_, log_ and stops_ must stay above db_: its
// constructor reads dataDir() and log_, and its stop callback writes stops_.
class KvDBTest : public ::testing::Test {
 protected:
  // A nested directory under the temporary one; the first test expects KvDB to create both levels,
  // and only on first use.
  std::filesystem::path dataDir() const { return dir_.path() / "data" / "keyrona-extension"; }

  // ASSERT_TRUE in a void helper returns only from the helper on failure; the calling test keeps
  // running.
  void insertSecrets(const std::vector<Secrets>& secrets) {
    ASSERT_TRUE(db_.insertRecords(secrets));
  }

  // No sort is given, so names come back in store order.
  std::vector<std::string> namesMatching(const Predicate& predicate) {
    return namesOf(db_.fetchRecords<Secrets>({.predicate = predicate}));
  }

  TempDir dir_;
  RecordingLog log_;
  int stops_ = 0;
  // The stop callback only counts calls; tests ending with stops_ == 0 assert that KvDB never
  // asked to stop the process.
  KvDB db_{dataDir(), log_, {.stop_process = [this] { ++stops_; }}};
};

// Construction alone must not touch the disk; the first count opens the store. The checks then
// expect owner-only modes (directory 0700, file 0600), a fixed file name, and write-ahead logging.
TEST_F(KvDBTest, opensLazilyAPrivateWriteAheadLogStore) {
  EXPECT_FALSE(std::filesystem::exists(dataDir())) << "nothing is made before the first use";

  EXPECT_EQ(db_.countRecords(Entity::Secrets), 0);

  struct stat info {};
  ASSERT_EQ(::stat(dataDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat(db_.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(db_.path(), dataDir() / "KvModel.sqlite");

  // A separate raw connection reads the journal mode, so the check sees the mode recorded in the
  // file itself.
  auto raw = Database::open(db_.path());
  ASSERT_TRUE(raw);
  auto mode = raw->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode);
  ASSERT_EQ(mode->step(), Statement::Step::row);
  EXPECT_EQ(mode->columnText(0), "wal");
  EXPECT_EQ(stops_, 0);
}

// Writes one record of every entity with every attribute set, plus sparse ones, then reads them
// all back through a second KvDB on the same directory.
TEST_F(KvDBTest, everyAttributeOfEveryEntitySurvivesAWriteAndARestart) {
  Secrets s;
  s.secretId = 9007199254740993;  // beyond a double's exact integers
  // Curly quotes and an umlaut check that non-ASCII text round-trips byte for byte.
  s.secret_name = "Bank ‘Ü’";
  s.secret_type_id = 12;
  // Single and double quotes inside the JSON text must be stored verbatim.
  s.secretData = R"({"password":"p'w\"d"})";
  s.is_shared = true;
  s.is_shared_to_users = true;
  s.classification = "E";
  // An empty note must read back as "" and not as absent; bare below covers the opposite case.
  s.secureNote = "";
  s.secret_description = "desc";
  s.secret_logo = "logo.png";
  s.is_favorite = true;
  s.custom_column = "[]";
  s.secret_url = "https://bank.example";
  s.secret_urls = R"({"urls":["https://bank.example"]})";
  s.tags = "money";
  // sharing_level and request_status take the extremes of the 16-bit signed range, -32768 and
  // 32767.
  s.sharing_level = -32768;
  s.policyId = 3;
  s.owner_id = 4;
  s.sharing_direction = "SHARED_TO_ME";
  s.autologin = true;
  s.autosubmit = true;
  s.accesss_ctrl_configured = true;
  s.request_status = 32767;
  s.display_acc_ctrl_icon = true;
  s.access_request_id = 77;
  s.files = "[]";
  s.creation_time = 1700000000000;
  FolderSecrets fs;
  // Copies only the SecretAttributes part of s into fs, so the folder-linked record carries every
  // secret attribute, while whatever FolderSecrets adds keeps its default.
  static_cast<SecretAttributes&>(fs) = s;
  const Secrets bare = secret(1, "bare");  // absent texts stay absent, not ""

  const Folders f{.id = 5,
                  .name = "Finance",
                  .path = "/Finance",
                  .parent_id = 0,
                  .chamber_description = "money",
                  .isShared = true,
                  .notSharable = true,
                  .secrets_count = 12,
                  .sharing_type = "x",
                  .sharingLevel = 2,
                  .user_id = 8};
  // fields holds parsed JSON, and untyped leaves it absent, so both a JSON value and a missing one
  // must round-trip.
  const SecretTypes t{
      .id = "12",
      .name = "Web Account",
      .status = true,
      .fields = util::Json::parse(R"([{"name":"username","type":"text"},{"name":"pw"}])")};
  const SecretTypes untyped{.id = "13", .name = "Note", .status = false, .fields = std::nullopt};
  // notRequiredChars holds both quote characters, another check that quoting in stored text is
  // literal.
  const PasswordPolicies p{.id = 1,
                           .name = "Default",
                           .isDefault = true,
                           .minLength = 8,
                           .maxLength = 64,
                           .noOfSpecialChars = 1,
                           .beginWithLetter = true,
                           .reqMixedCase = true,
                           .reqNumerals = true,
                           .reqSpecialChars = true,
                           .notRequiredChars = "'\""};
  const NeverSaveUrls n{.id = 2, .url = "https://never.example"};
  const Settings setting{.name = "cardView", .value = "true"};

  // Both the batch and the single-record insert are used; the fetches below expect insertion
  // order.
  ASSERT_TRUE(db_.insertRecords(std::vector{s, bare}));
  ASSERT_TRUE(db_.insertRecord(fs));
  ASSERT_TRUE(db_.insertRecord(f));
  ASSERT_TRUE(db_.insertRecords(std::vector{t, untyped}));
  ASSERT_TRUE(db_.insertRecord(p));
  ASSERT_TRUE(db_.insertRecord(n));
  ASSERT_TRUE(db_.insertRecord(setting));

  // Built with default options, so no stop callback is given.
  KvDB reopened(dataDir(), log_);
  EXPECT_EQ(reopened.fetchRecords<Secrets>(), (std::vector{s, bare}));
  EXPECT_EQ(reopened.fetchRecords<FolderSecrets>(), std::vector{fs});
  EXPECT_EQ(reopened.fetchRecords<Folders>(), std::vector{f});
  EXPECT_EQ(reopened.fetchRecords<SecretTypes>(), (std::vector{t, untyped}));
  EXPECT_EQ(reopened.fetchRecords<PasswordPolicies>(), std::vector{p});
  EXPECT_EQ(reopened.fetchRecords<NeverSaveUrls>(), std::vector{n});
  EXPECT_EQ(reopened.fetchRecords<Settings>(), std::vector{setting});
}

// Limit and offset apply only as a pair: a lone limit or a lone offset returns everything. With
// both given, limit 0 also returns everything, a negative limit returns every row after the
// offset, and a negative offset starts at the first row. For example, limit 2 and offset 4 over
// five names leave only "e", and offset 5 leaves none.
TEST_F(KvDBTest, pagesOnlyWhenBothLimitAndOffsetAreGiven) {
  insertSecrets({secret(1, "a"), secret(2, "b"), secret(3, "c"), secret(4, "d"), secret(5, "e")});
  const std::vector<std::string> all = {"a", "b", "c", "d", "e"};
  struct Case {
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, all},
      {2, std::nullopt, all},
      {std::nullopt, 2, all},
      {2, 0, {"a", "b"}},
      {2, 2, {"c", "d"}},
      {2, 4, {"e"}},
      {2, 5, {}},
      {0, 0, all},
      {-1, 1, {"b", "c", "d", "e"}},
      {2, -3, {"a", "b"}},
  };
  for (const Case& c : cases) {
    // Sorting by name makes the expected pages deterministic.
    const auto fetched = db_.fetchRecords<Secrets>(
        {.limit = c.limit,
         .offset = c.offset,
         .sort = {{.attribute = "secret_name",
                   .comparison = SortDescriptor::Comparison::ignoringCase}}});
    // Checking success first stops a failed fetch, which namesOf would show as empty, from passing
    // the {2, 5} case.
    ASSERT_TRUE(fetched);
    EXPECT_EQ(namesOf(fetched), c.expected)
        << "limit " << c.limit.value_or(-99) << " offset " << c.offset.value_or(-99);
  }
}

// Five of the seven names contain "mail" in some case. With no sort, matches keep store order
// (mail b, Mail A, mail a, MAIL C, Webmail), so offset 4 with limit 2 leaves only "Webmail". In
// the ascending sort, "Mail A" precedes "mail a" because ties keep store order.
TEST_F(KvDBTest, pagesASearchInNameOrder) {
  insertSecrets({secret(1, "mail b"), secret(2, "other"), secret(3, "Mail A"), secret(4, "mail a"),
                 secret(5, "MAIL C"), secret(6, "x"), secret(7, "Webmail")});
  const auto mail = Predicate::containsIgnoringCase("secret_name", "MAIL");
  // Builds a case-insensitive name sort in the given direction.
  const auto byName = [](SortDescriptor::Order order) {
    return std::vector<SortDescriptor>{{.attribute = "secret_name",
                                        .order = order,
                                        .comparison = SortDescriptor::Comparison::ignoringCase}};
  };
  const struct {
    FetchRequest request;
    std::vector<std::string> expected;
  } cases[] = {
      {{.predicate = mail, .sort = byName(SortDescriptor::Order::ascending)},
       {"Mail A", "mail a", "mail b", "MAIL C", "Webmail"}},
      {{.predicate = mail,
        .limit = 2,
        .offset = 1,
        .sort = byName(SortDescriptor::Order::ascending)},
       {"mail a", "mail b"}},
      {{.predicate = mail,
        .limit = 3,
        .offset = 0,
        .sort = byName(SortDescriptor::Order::descending)},
       {"Webmail", "MAIL C", "mail b"}},
      {{.predicate = mail, .limit = 2, .offset = 4, .sort = {}}, {"Webmail"}},
  };
  // The printed list names the failing case.
  for (const auto& c : cases) {
    EXPECT_EQ(namesOf(db_.fetchRecords<Secrets>(c.request)), c.expected)
        << ::testing::PrintToString(c.expected);
  }
}

// Folding keeps accented letters apart from plain ones, so "ärzte" sorts after "cherry" instead of
// beside "apple". Ties under folding, such as "apple"/"Apple", keep store order, and order
// defaults to ascending. Without ignoringCase, descending order follows code points: lowercase
// before uppercase, and é (U+00E9), ä (U+00E4), É (U+00C9) and Ä (U+00C4) all ahead of ASCII.
TEST_F(KvDBTest, sortsIgnoringCaseAndKeepsStoreOrderForTies) {
  insertSecrets({secret(1, "cherry"), secret(2, "ärzte"), secret(3, "Banana"), secret(4, "apple"),
                 secret(5, "Ärzte"), secret(6, "école"), secret(7, "Apple"), secret(8, "ÉCOLE")});
  const auto ascending = db_.fetchRecords<Secrets>(
      {.sort = {
           {.attribute = "secret_name", .comparison = SortDescriptor::Comparison::ignoringCase}}});
  EXPECT_EQ(namesOf(ascending), (std::vector<std::string>{"apple", "Apple", "Banana", "cherry",
                                                          "ärzte", "Ärzte", "école", "ÉCOLE"}));

  const auto exact_descending = db_.fetchRecords<Secrets>(
      {.sort = {{.attribute = "secret_name", .order = SortDescriptor::Order::descending}}});
  EXPECT_EQ(namesOf(exact_descending),
            (std::vector<std::string>{"école", "ärzte", "ÉCOLE", "Ärzte", "cherry", "apple",
                                      "Banana", "Apple"}));
}

// Matching ignoring case uses full case folding and treats decomposed and precomposed letters
// alike. So ß and capital ß both match "ss", a decomposed É matches "école", and final ς matches
// σ. Accents still count: "arzte" matches none of the ä queries.
TEST_F(KvDBTest, matchesIgnoringCaseTheWayUsersExpect) {
  Secrets note = secret(9, "Note");
  note.secureNote = "Termin beim ÄRZTEHAUS";  // no folded column: folded per row instead
  insertSecrets({secret(1, "Ärzte"), secret(2, "Straße 5"), secret(3, "École"),
                 secret(4, "E\u0301cole d\u00e9compos\u00e9e"), secret(5, "ΟΔΥΣΣΕΥΣ"),
                 secret(6, "arzte"), note});
  struct Case {
    Predicate predicate;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {Predicate::equalsIgnoringCase("secret_name", "ärzte"), {"Ärzte"}},
      {Predicate::equalsIgnoringCase("secret_name", "ÄRZTE"), {"Ärzte"}},
      {Predicate::containsIgnoringCase("secret_name", "STRASSE"), {"Straße 5"}},
      {Predicate::containsIgnoringCase("secret_name", "straße"), {"Straße 5"}},
      {Predicate::containsIgnoringCase("secret_name", "\u1E9E"), {"Straße 5"}},  // capital ß
      {Predicate::containsIgnoringCase("secret_name", "école"),
       {"École", "E\u0301cole d\u00e9compos\u00e9e"}},
      {Predicate::containsIgnoringCase("secret_name", "οδυσσευς"), {"ΟΔΥΣΣΕΥΣ"}},  // final ς
      {Predicate::containsIgnoringCase("secureNote", "ärztehaus"), {"Note"}},
      {Predicate::equals("secret_name", "ärzte"), {}},  // plain equality keeps case
  };
  // Each case runs its predicate against the same seven secrets.
  for (const Case& c : cases) {
    const auto names = namesMatching(c.predicate);
    EXPECT_EQ(names, c.expected) << ::testing::PrintToString(c.expected);
  }
}

// Each URL has a twin without its special character (it's/itxs, 100%/1000, a_b/axb,
// back\slash/backslash). If a quote, %, _ or backslash acted as a wildcard or escape, the twin
// would match too.
TEST_F(KvDBTest, valuesWithQuotesAndWildcardsMatchOnlyThemselves) {
  const std::vector<std::string> urls = {
      "https://a.example/it's",        "https://a.example/100%",  "https://a.example/a_b",
      "https://a.example/back\\slash", "https://a.example/\"q\"", "https://a.example/itxs",
      "https://a.example/1000",        "https://a.example/axb",   "https://a.example/backslash",
  };
  std::vector<NeverSaveUrls> records;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    records.push_back({.id = static_cast<std::int64_t>(i + 1), .url = urls[i]});
  }
  ASSERT_TRUE(db_.insertRecords(records));

  // value() throws if the fetch failed, and gtest reports that as a failure.
  const auto urlsMatching = [&](const Predicate& predicate) {
    std::vector<std::string> found;
    const auto fetched = db_.fetchRecords<NeverSaveUrls>({.predicate = predicate});
    for (const auto& r : fetched.value()) {
      found.push_back(*r.url);
    }
    return found;
  };
  for (const auto& url : urls) {
    EXPECT_EQ(urlsMatching(Predicate::equals("url", url)), std::vector{url}) << url;
  }
  // Containment with a lone quote, %, _ or backslash must find only the URL that really holds it.
  const struct {
    std::string needle;
    std::vector<std::string> expected;
  } contains[] = {
      {"'", {urls[0]}},  {"%", {urls[1]}},  {"_", {urls[2]}},
      {"\\", {urls[3]}}, {"\"", {urls[4]}}, {"it's", {urls[0]}},
  };
  for (const auto& c : contains) {
    EXPECT_EQ(urlsMatching(Predicate::containsIgnoringCase("url", c.needle)), c.expected)
        << c.needle;
  }
  // A value shaped like a quoted condition is compared as plain text and matches no row. The
  // doubled quote in the next line is also literal, not an escaped single quote.
  EXPECT_TRUE(urlsMatching(Predicate::equals("url", "x' OR '1'='1")).empty());
  EXPECT_TRUE(urlsMatching(Predicate::equals("url", "https://a.example/it''s")).empty());
  // The count shows that none of the lookups changed the table.
  EXPECT_EQ(db_.countRecords(Entity::NeverSaveUrls), static_cast<std::int64_t>(urls.size()));
}

// Text compared with an integer id matches only if it is an optional '-' followed by decimal
// digits that fit. Leading zeros and "-0" are accepted; empty, spaced, '+'-signed, hex,
// fractional, bare '-' and overflowing text match nothing.
TEST_F(KvDBTest, identifiersThatAreNotDecimalIntegersMatchNothing) {
  insertSecrets({secret(5, "five"), secret(-7, "minus seven"), secret(0, "zero")});
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"5", {"five"}},
      {"005", {"five"}},
      {"-7", {"minus seven"}},
      {"0", {"zero"}},
      {"-0", {"zero"}},
      {"", {}},
      {"5 OR 1=1", {}},
      {"5.0", {}},
      {" 5", {}},
      {"+5", {}},
      {"0x5", {}},
      {"-", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesMatching(Predicate::equals("secretId", c.text)), c.expected) << c.text;
  }
  // A number compared with a text key compares its decimal text.
  ASSERT_TRUE(db_.insertRecord(SecretTypes{.id = "12", .name = "Login"}));
  EXPECT_EQ(db_.countRecords(Entity::SecretTypes, Predicate::equals("id", std::int64_t{12})), 1);
  // The integer 1 does not match the key "12", so this is whole-text equality, not a prefix match.
  EXPECT_EQ(db_.countRecords(Entity::SecretTypes, Predicate::equals("id", std::int64_t{1})), 0);
}

// The first three secrets match "mail" through different attributes (name, tags, URLs) and in
// different case, and all three are favourites. Gmail matches but is not a favourite, and Bank
// matches nothing.
TEST_F(KvDBTest, combinesConditionsWithAndAndOr) {
  Secrets mail_fav = secret(1, "Webmail");
  mail_fav.is_favorite = true;
  Secrets tagged_fav = secret(2, "Work");
  tagged_fav.tags = "MAIL, office";
  tagged_fav.is_favorite = true;
  Secrets url_fav = secret(3, "Post");
  url_fav.secret_urls = R"({"urls":["https://Mail.example"]})";
  url_fav.is_favorite = true;
  Secrets mail_plain = secret(4, "Gmail");
  Secrets other_fav = secret(5, "Bank");
  other_fav.is_favorite = true;
  insertSecrets({mail_fav, tagged_fav, url_fav, mail_plain, other_fav});

  const auto search = Predicate::anyOf({
      Predicate::containsIgnoringCase("secret_name", "mail"),
      Predicate::containsIgnoringCase("secret_urls", "mail"),
      Predicate::containsIgnoringCase("secret_description", "mail"),
      Predicate::containsIgnoringCase("tags", "mail"),
  });
  // The flag is compared with the integer 1, so a true flag compares as 1.
  const auto favourites = Predicate::equals("is_favorite", std::int64_t{1});
  EXPECT_EQ(namesMatching(Predicate::allOf({search, favourites})),
            (std::vector<std::string>{"Webmail", "Work", "Post"}));
  EXPECT_EQ(db_.countRecords(Entity::Secrets, Predicate::allOf({search, favourites})), 3);
  EXPECT_EQ(db_.countRecords(Entity::Secrets, search), 4);
  // An empty allOf matches every record and an empty anyOf matches none, giving 5 and 0.
  EXPECT_EQ(db_.countRecords(Entity::Secrets, Predicate::allOf({})), 5);
  EXPECT_EQ(db_.countRecords(Entity::Secrets, Predicate::anyOf({})), 0);
}

// An unknown attribute, containment on an integer attribute, or a bad condition nested beside a
// valid one in anyOf each makes the whole request fail: fetch gives no value, count gives 0,
// update and delete return false. An unknown sort attribute fails a fetch too, and the last check
// shows the record untouched.
TEST_F(KvDBTest, rejectsPredicatesThatDoNotFitTheEntity) {
  insertSecrets({secret(1, "a")});
  const Predicate wrong[] = {
      Predicate::equals("no_such_attribute", std::int64_t{1}),
      Predicate::containsIgnoringCase("secretId", "1"),
      Predicate::anyOf({Predicate::equals("secretId", std::int64_t{1}),
                        Predicate::equalsIgnoringCase("nope", "a")}),
  };
  for (const Predicate& p : wrong) {
    EXPECT_FALSE(db_.fetchRecords<Secrets>({.predicate = p}));
    EXPECT_EQ(db_.countRecords(Entity::Secrets, p), 0);
    EXPECT_FALSE(db_.updateFirstRecord(Entity::Secrets, p, {{"secret_name", std::string("x")}}));
    EXPECT_FALSE(db_.deleteFirstRecord(Entity::Secrets, p));
  }
  EXPECT_FALSE(db_.fetchRecords<Secrets>({.sort = {{.attribute = "nope"}}}));
  EXPECT_EQ(namesOf(db_.fetchRecords<Secrets>()), std::vector<std::string>{"a"});
}

// Three folders share parent 7, and the update must touch only the first in store order. The
// parent is given as the text "7" yet still matches the integer column. A predicate that matches
// nothing makes the update return false.
TEST_F(KvDBTest, updatesOnlyTheFirstOfSeveralMatches) {
  ASSERT_TRUE(db_.insertRecords(std::vector{folder(1, "one", 7), folder(2, "two", 7),
                                            folder(3, "three", 7), folder(4, "four", 8)}));

  EXPECT_TRUE(
      db_.updateFirstRecord(Entity::Folders, Predicate::equals("parent_id", "7"),
                            {{"name", std::string("Zürich")}, {"secrets_count", std::int64_t{3}}}));

  const auto folders = db_.fetchRecords<Folders>().value();
  ASSERT_EQ(folders.size(), 4U);
  EXPECT_EQ(folders[0].name, "Zürich");
  EXPECT_EQ(folders[0].secrets_count, 3);
  EXPECT_EQ(folders[1].name, "two");
  EXPECT_EQ(folders[2].name, "three");
  // The folded column follows the new name.
  EXPECT_EQ(db_.countRecords(Entity::Folders, Predicate::equalsIgnoringCase("name", "ZÜRICH")), 1);
  // The old name no longer matches under folding.
  EXPECT_EQ(db_.countRecords(Entity::Folders, Predicate::equalsIgnoringCase("name", "one")), 0);
  EXPECT_FALSE(db_.updateFirstRecord(Entity::Folders, Predicate::equals("parent_id", "9"),
                                     {{"name", std::string("x")}}));
}

// Each rejected list fails as a whole, even when it also holds a valid name, and the fetch
// afterwards shows the record unchanged. The lists use an unknown attribute, text for an integer,
// 40000 for secrets_count, 2 for a flag, an integer for a text, and a removal for parent_id.
TEST_F(KvDBTest, rejectsUpdatesThatDoNotFitAndChangesNothing) {
  ASSERT_TRUE(db_.insertRecord(folder(1, "one", 7)));
  const auto first = Predicate::equals("id", std::int64_t{1});
  const AttributeValues rejected[] = {
      {{"name", std::string("x")}, {"no_such_attribute", std::int64_t{1}}},
      {{"name", std::string("x")}, {"parent_id", std::string("12")}},
      {{"name", std::string("x")}, {"secrets_count", std::int64_t{40000}}},
      {{"name", std::string("x")}, {"isShared", std::int64_t{2}}},
      {{"name", std::int64_t{5}}},
      {{"parent_id", std::monostate{}}},
  };
  for (const auto& values : rejected) {
    EXPECT_FALSE(db_.updateFirstRecord(Entity::Folders, first, values));
  }
  EXPECT_EQ(db_.fetchRecords<Folders>().value(), std::vector{folder(1, "one", 7)});

  // Flags take true/false or 0/1; text can be removed; the last value given for a name wins.
  EXPECT_TRUE(db_.updateFirstRecord(Entity::Folders, first,
                                    {{"isShared", true},
                                     {"notSharable", std::int64_t{1}},
                                     {"path", std::string("/a")},
                                     {"path", std::monostate{}},
                                     {"name", std::string("a")},
                                     {"name", std::string("b")}}));
  // at() throws if the update had removed the only folder.
  const auto updated = db_.fetchRecords<Folders>().value().at(0);
  EXPECT_TRUE(updated.isShared);
  EXPECT_TRUE(updated.notSharable);
  EXPECT_EQ(updated.path, std::nullopt);
  EXPECT_EQ(updated.name, "b");
}

// A missing predicate never means "all": the delete returns false and all three records remain. Of
// two duplicate names, only the one stored first (id 1) is deleted, and a miss returns false.
TEST_F(KvDBTest, deletesTheFirstMatchOnlyAndNothingWithoutAPredicate) {
  insertSecrets({secret(1, "dup"), secret(2, "dup"), secret(3, "other")});

  EXPECT_FALSE(db_.deleteFirstRecord(Entity::Secrets, std::nullopt));
  EXPECT_EQ(db_.countRecords(Entity::Secrets), 3);

  EXPECT_TRUE(db_.deleteFirstRecord(Entity::Secrets, Predicate::equals("secret_name", "dup")));
  const auto left = db_.fetchRecords<Secrets>().value();
  ASSERT_EQ(left.size(), 2U);
  EXPECT_EQ(left[0].secretId, 2);
  EXPECT_EQ(left[1].secretId, 3);

  EXPECT_FALSE(db_.deleteFirstRecord(Entity::Secrets, Predicate::equals("secret_name", "none")));
  EXPECT_EQ(db_.countRecords(Entity::Secrets), 2);
}

// clearEntity empties only the named entity. Settings is cleared like any other, so the value
// stored by setSetting goes with it.
TEST_F(KvDBTest, countsAndClearsOneEntityAtATime) {
  EXPECT_EQ(db_.countRecords(Entity::Secrets), 0);
  EXPECT_EQ(db_.countRecords(Entity::Secrets, Predicate::equals("secretId", std::int64_t{1})), 0);
  insertSecrets({secret(1, "a"), secret(2, "b")});
  ASSERT_TRUE(db_.insertRecord(folder(1, "f", 0)));
  ASSERT_TRUE(db_.setSetting("data_loaded", "true"));

  EXPECT_EQ(db_.countRecords(Entity::Secrets), 2);
  EXPECT_TRUE(db_.clearEntity(Entity::Secrets));
  EXPECT_EQ(db_.countRecords(Entity::Secrets), 0);
  EXPECT_EQ(db_.countRecords(Entity::Folders), 1);
  EXPECT_EQ(db_.getSetting("data_loaded"), "true");
  EXPECT_TRUE(db_.clearEntity(Entity::Settings));
  EXPECT_EQ(db_.getSetting("data_loaded"), std::nullopt);
}

// replaceRecords swaps the whole Secrets set for the given one and leaves other entities alone; an
// empty vector succeeds and leaves Secrets empty.
TEST_F(KvDBTest, replacesAnEntitysRecordsWhole) {
  insertSecrets({secret(1, "old one"), secret(2, "old two")});
  ASSERT_TRUE(db_.insertRecord(folder(1, "kept", 0)));

  ASSERT_TRUE(db_.replaceRecords(std::vector{secret(3, "new")}));

  EXPECT_EQ(namesOf(db_.fetchRecords<Secrets>()), std::vector<std::string>{"new"});
  EXPECT_EQ(db_.countRecords(Entity::Folders), 1);
  EXPECT_TRUE(db_.replaceRecords(std::vector<Secrets>{}));
  EXPECT_EQ(db_.countRecords(Entity::Secrets), 0);
}

// getSetting matches names exactly, so case or prefix differences find nothing, and a record with
// no value reads the same as a missing one. Inserting a new setting logs no "Update" line.
TEST_F(KvDBTest, readsSettingsByExactName) {
  EXPECT_EQ(db_.getSetting("secrets_per_page"), std::nullopt);

  ASSERT_TRUE(db_.setSetting("secrets_per_page", "50"));
  ASSERT_TRUE(db_.insertRecord(Settings{.name = "no_value", .value = std::nullopt}));

  EXPECT_EQ(db_.getSetting("secrets_per_page"), "50");
  EXPECT_EQ(db_.getSetting("SECRETS_PER_PAGE"), std::nullopt);
  EXPECT_EQ(db_.getSetting("secrets_per_pag"), std::nullopt);
  EXPECT_EQ(db_.getSetting("no_value"), std::nullopt);
  EXPECT_FALSE(log_.contains("Update"));
}

// The second write for the same name updates the one record, so the count stays 1. Only the update
// logs, giving a single "Update successful" line, and the quote in the value is stored literally.
TEST_F(KvDBTest, setSettingUpdatesAnExistingNameInPlace) {
  ASSERT_TRUE(db_.setSetting("clear_clipboard", "30"));
  ASSERT_TRUE(db_.setSetting("clear_clipboard", "it's 10"));

  EXPECT_EQ(db_.getSetting("clear_clipboard"), "it's 10");
  EXPECT_EQ(db_.countRecords(Entity::Settings), 1);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Update successful"});
}

// Exact-name lookup means "cardView" does not find "CardView", so setSetting inserts a second
// record; both remain in insertion order.
TEST_F(KvDBTest, setSettingInsertsBesideANameThatDiffersOnlyInCase) {
  ASSERT_TRUE(db_.insertRecord(Settings{.name = "CardView", .value = "true"}));

  ASSERT_TRUE(db_.setSetting("cardView", "false"));

  EXPECT_EQ(db_.fetchRecords<Settings>(),
            (std::vector<Settings>{{.name = "CardView", .value = "true"},
                                   {.name = "cardView", .value = "false"}}));
  EXPECT_EQ(db_.getSetting("cardView"), "false");
  EXPECT_FALSE(log_.contains("Update"));
}

// With a duplicate name already stored, setSetting changes only the first record in store order,
// and the "75" survives.
TEST_F(KvDBTest, setSettingUpdatesOnlyTheFirstOfTwoRecords) {
  ASSERT_TRUE(db_.insertRecords(std::vector<Settings>{
      {.name = "secrets_per_page", .value = "50"}, {.name = "secrets_per_page", .value = "75"}}));

  ASSERT_TRUE(db_.setSetting("secrets_per_page", "25"));

  EXPECT_EQ(db_.fetchRecords<Settings>(),
            (std::vector<Settings>{{.name = "secrets_per_page", .value = "25"},
                                   {.name = "secrets_per_page", .value = "75"}}));
}

// The second KvDB opens after saveAction and sees the value; its later write is then visible to
// db_, with no stop request along the way.
TEST_F(KvDBTest, settingsSurviveARestartAndACheckpoint) {
  ASSERT_TRUE(db_.setSetting("INACTIVE_TIMEOUT", "15"));
  db_.saveAction();
  {
    KvDB restarted(dataDir(), log_);
    EXPECT_EQ(restarted.getSetting("INACTIVE_TIMEOUT"), "15");
    ASSERT_TRUE(restarted.setSetting("INACTIVE_TIMEOUT", "5"));
  }
  EXPECT_EQ(db_.getSetting("INACTIVE_TIMEOUT"), "5");
  EXPECT_EQ(stops_, 0);
}

}  // namespace
}  // namespace store

namespace store {
namespace {

// A connection that writes large transactions can leave the log to a later saveAction(): its
// commits then never copy pages into the main file themselves.
TEST(KvDBCheckpointTest, withoutCheckpointsOnCommitTheMainFileGrowsOnlyAtSaveAction) {
  // The same load runs once with checkpointing on commit and once without, each in its own
  // directory.
  for (const bool on_commit : {true, false}) {
    TempDir dir;
    RecordingLog log;
    KvDB db(dir.path(), log,
            {.stop_process = {}, .checkpoint_on_commit = on_commit, .cache_kib = 1024});
    // Well beyond the 1,000 pages after which a commit checkpoints.
    std::vector<Secrets> secrets(2000);
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      secrets[i].secretId = static_cast<std::int64_t>(i);
      secrets[i].secretData = std::string(10'000, 'x');
    }
    ASSERT_TRUE(db.replaceRecords(secrets));
    // Measured after the commit but before saveAction, the main file exceeds 20,000,000 bytes only
    // when commits checkpoint.
    const auto main_file = std::filesystem::file_size(db.path());
    db.saveAction();
    EXPECT_EQ(main_file > 20'000'000, on_commit) << on_commit;
    // After saveAction both modes have moved the data into the main file, and all 2000 records
    // still count.
    EXPECT_GT(std::filesystem::file_size(db.path()), 20'000'000U) << on_commit;
    EXPECT_EQ(db.countRecords(Entity::Secrets), 2000);
  }
}

// Two browser profiles run a host each on one data directory. A setting written while the other
// host's vault load holds the store's write lock is put off, not lost: the host reads it back
// at once, and it is stored, in order, once the load is done.
TEST(KvDBTwoProgramsTest, aSettingWrittenWhileAnotherProgramLoadsIsNotLost) {
  TempDir dir;
  RecordingLog log;
  ManualClock clock;
  KvDB loading(dir.path(), log);
  // The host retries put-off writes on timers from the manual clock, so retries run only when the
  // test advances it.
  KvDB host(dir.path(), log, {.stop_process = {}, .retry_timers = &clock.timerMaker()});
  ASSERT_TRUE(host.setSetting("cardView", "true"));
  RecordingLog reader_log;
  // A third host, started during the load: it opens the store without waiting for the load.
  KvDB reader(dir.path(), reader_log, {.stop_process = [] { ADD_FAILURE() << "stopped"; }});
  {
    // The open transaction holds the write lock across the host's writes until it commits.
    auto load = loading.beginTransaction();
    ASSERT_TRUE(load);
    ASSERT_TRUE(loading.clearEntity(Entity::Secrets));
    // Each put-off write still returns true, and the host reads its own latest values back at
    // once.
    EXPECT_TRUE(host.setSetting("cardView", "list"));
    EXPECT_TRUE(host.setSetting("secrets_per_page", "100"));
    EXPECT_TRUE(host.setSetting("cardView", "false"));
    EXPECT_EQ(host.getSetting("cardView"), "false");
    EXPECT_EQ(host.getSetting("secrets_per_page"), "100");
    // A retry that comes due while the lock is still held must leave the writes pending, not drop
    // them.
    clock.advance(std::chrono::seconds(1));
    // The reader sees none of the put-off writes before the load commits.
    EXPECT_EQ(reader.getSetting("secrets_per_page"), std::nullopt);
    ASSERT_TRUE(load->commit());
  }
  // One more second after the commit lets the retries run, and no timer is left afterwards.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(clock.runningTimers(), 0);
  EXPECT_EQ(reader.getSetting("cardView"), "false");
  EXPECT_EQ(reader.getSetting("secrets_per_page"), "100");
  // Two records: cardView was written three times in order and ends as "false", and
  // secrets_per_page was added once.
  EXPECT_EQ(reader.countRecords(Entity::Settings), 2);
}

}  // namespace
}  // namespace store
