/*
 * Checks that the index gives the same answers as the store after writes it was told about, writes
 * it was not told about, a rolled-back transaction and another connection's commit. It also covers
 * NUL searches, domain matching, and refresh(stored) with both matching and mismatched records.
 * Each test starts from three stored secrets at rowids 1 to 3 and a fresh build. The helpers turn
 * the index's rowids back into names, or return sentinels, by reading the store.
 */
#include "store/secret_search_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/case_fold.h"
#include "store/secret_query.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// An empty url leaves secret_urls unset. A url holding `","` becomes two list items, which the
// domain test uses.
Secrets secret(std::int64_t id, std::string name, std::string url = "") {
  Secrets s;
  s.secretId = id;
  s.secret_name = std::move(name);
  if (!url.empty()) {
    s.secret_urls = R"({"urls":[")" + url + R"("]})";
  }
  return s;
}

class SecretSearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored in order, so Alpha, Beta and Gamma get rowids 1, 2 and 3.
    ASSERT_TRUE(db_.replaceRecords(std::vector<Secrets>{
        secret(1, "Alpha mail", "https://alpha.example.com"),
        secret(2, "Beta", "https://beta.example.com"),
        secret(3, "Gamma mail", "https://gamma.example.org"),
    }));
    ASSERT_TRUE(index_.refresh());
  }

  // Names of the secrets whose folded text holds `text`, in list order, from the index alone.
  std::vector<std::string> found(const std::string& text) {
    // No filter or paging, so the count must equal the number of rowids returned.
    const auto page = index_.search({.folded_text = foldCase(text)});
    if (!page) {
      // A sentinel name makes a missing answer differ from an empty result.
      return {"<no answer>"};
    }
    std::vector<std::string> names;
    for (const std::int64_t rowid : page->rowids) {
      const auto records = db_.fetchRecords<Secrets>({.predicate = Predicate::rowidIn({rowid})});
      names.push_back(records && records->size() == 1 ? records->front().secret_name.value_or("")
                                                      : "<missing>");
    }
    EXPECT_EQ(page->count, static_cast<std::int64_t>(names.size()));
    return names;
  }

  std::vector<std::int64_t> onDomain(std::string_view domain) {
    // {-1} marks a missing answer, which no rowid list can equal.
    return index_.rowidsOnDomain(domain).value_or(std::vector<std::int64_t>{-1});
  }

  TempDir dir_;
  RecordingLog log_;
  KvDB db_{dir_.path(), log_};
  SecretSearchIndex index_{db_};
};

TEST_F(SecretSearchIndexTest, followsWritesItWasNotToldAbout) {
  // None of these writes is reported, so each query must see the stamp change and rebuild.
  ASSERT_TRUE(db_.updateFirstRecord(Entity::Secrets, Predicate::equals("secretId", 2),
                                    {{"secret_name", std::string("Beta MAIL")}}));
  EXPECT_EQ(found("mail"), (std::vector<std::string>{"Alpha mail", "Beta MAIL", "Gamma mail"}));

  ASSERT_TRUE(db_.deleteFirstRecord(Entity::Secrets, Predicate::equals("secretId", 1)));
  EXPECT_EQ(found("mail"), (std::vector<std::string>{"Beta MAIL", "Gamma mail"}));
  EXPECT_EQ(onDomain("alpha.example.com"), std::vector<std::int64_t>{});

  ASSERT_TRUE(db_.insertRecord(secret(4, "Delta mail", "https://alpha.example.com")));
  EXPECT_EQ(found("mail"), (std::vector<std::string>{"Beta MAIL", "Delta mail", "Gamma mail"}));
  // Beta at rowid 2 and Delta at rowid 4 are under example.com; Gamma is on example.org.
  EXPECT_EQ(onDomain("example.com"), (std::vector<std::int64_t>{2, 4}));
}

TEST_F(SecretSearchIndexTest, rereadsOnlyTheSecretsItIsToldChanged) {
  // A favourite and a rename: one write each, reported together.
  ASSERT_TRUE(db_.updateFirstRecord(Entity::Secrets, Predicate::equals("secretId", 3),
                                    {{"is_favorite", true}}));
  ASSERT_TRUE(db_.updateFirstRecord(
      Entity::Secrets, Predicate::equals("secretId", 1),
      {{"secret_name", std::string("Zulu")},
       {"secret_urls", std::string(R"({"urls":["https://zulu.example.net"]})")}}));
  const std::int64_t changed[] = {3, 1};
  // Two writes reported with two ids passes the write-count check, so only ids 3 and 1 are reread.
  index_.secretsChanged(changed);

  const auto favourites = index_.search({.filter = SecretFilter::favorites});
  ASSERT_TRUE(favourites);
  EXPECT_EQ(favourites->count, 1);
  EXPECT_EQ(found("mail"), std::vector<std::string>{"Gamma mail"});
  // The renamed Zulu now sorts last in name order.
  EXPECT_EQ(found("a"), (std::vector<std::string>{"Beta", "Gamma mail", "Zulu"}));
  EXPECT_EQ(onDomain("alpha.example.com"), std::vector<std::int64_t>{});
  EXPECT_EQ(onDomain("example.net").size(), 1U);

  // Told about one secret after two writes: it does not trust the partial news.
  ASSERT_TRUE(db_.updateFirstRecord(Entity::Secrets, Predicate::equals("secretId", 2),
                                    {{"secret_name", std::string("Beta mail")}}));
  ASSERT_TRUE(db_.updateFirstRecord(Entity::Secrets, Predicate::equals("secretId", 3),
                                    {{"secret_name", std::string("Gamma")}}));
  const std::int64_t only_three[] = {3};
  // Two writes but one id fails the check, so the next query rebuilds and sees the rename to
  // "Gamma".
  index_.secretsChanged(only_three);
  EXPECT_EQ(found("mail"), std::vector<std::string>{"Beta mail"});
}

TEST_F(SecretSearchIndexTest, answersNothingInsideATransactionAndCatchesUpAfterARollback) {
  {
    auto transaction = db_.beginTransaction();
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db_.clearEntity(Entity::Secrets));
    // The index gives no answer while the transaction is open.
    EXPECT_EQ(index_.search({}), std::nullopt);
    EXPECT_EQ(index_.rowidsOnDomain("example.com"), std::nullopt);

    // The lists still answer, from the store, and see the transaction's own writes.
    ASSERT_TRUE(db_.setSetting("data_loaded", "true"));
    SecretQuery query(db_, &index_);
    EXPECT_EQ(query.searchSecrets(std::nullopt, std::nullopt, std::nullopt, 0), std::nullopt);
  }  // rolled back
  // After the rollback, the store still holds all three secrets.
  EXPECT_EQ(found("mail"), (std::vector<std::string>{"Alpha mail", "Gamma mail"}));
}

TEST_F(SecretSearchIndexTest, seesCommitsOfAnotherConnection) {
  // Builds the index, with its stamp, before the other connection commits.
  EXPECT_EQ(found("omega"), std::vector<std::string>{});
  {
    KvDB other(dir_.path(), log_);
    ASSERT_TRUE(other.updateFirstRecord(Entity::Secrets, Predicate::equals("secretId", 2),
                                        {{"secret_name", std::string("Omega")}}));
  }
  // The other connection's commit changes the stamp, so this query rebuilds.
  EXPECT_EQ(found("omega"), std::vector<std::string>{"Omega"});
}

TEST_F(SecretSearchIndexTest, leavesSearchesForNulBytesToTheStore) {
  // A needle holding a NUL could match across the NUL separators, so the index refuses it.
  EXPECT_EQ(index_.search({.folded_text = std::string("a\0b", 3)}), std::nullopt);
}

TEST_F(SecretSearchIndexTest, matchesHostsBelowADomainButNotLongerNames) {
  Secrets escaped = secret(13, "escaped");
  escaped.secret_urls = R"({"urls":["https://\u0045XAMPLE.com/"]})";
  ASSERT_TRUE(db_.insertRecords(std::vector<Secrets>{
      secret(10, "ip", "http://10.1.1.1/"),
      secret(11, "longer", "https://notexample.com"),
      secret(12, "deeper", "https://a.b.example.com"),
      escaped,
      secret(14, "twice", "https://example.com/a\",\"https://www.example.com/b"),
  }));
  // The new records get rowids 4 to 8. notexample.com (5) is not under example.com, and the
  // escaped upper-case host (7) matches once folded. Rowid 8 has two matching URLs but is listed
  // once.
  EXPECT_EQ(onDomain("example.com"), (std::vector<std::int64_t>{1, 2, 6, 7, 8}));
  EXPECT_EQ(onDomain("b.example.com"), (std::vector<std::int64_t>{6}));
  // The IP literal has only its whole-address hash.
  EXPECT_EQ(onDomain("1.1"), std::vector<std::int64_t>{});
  EXPECT_EQ(onDomain("10.1.1.1"), std::vector<std::int64_t>{4});
  EXPECT_EQ(onDomain(""), std::vector<std::int64_t>{});
}

TEST_F(SecretSearchIndexTest, buildsFromTheRecordsJustStoredOrElseFromTheStore) {
  const std::vector<Secrets> records = {secret(7, "Kappa MAIL", "https://kappa.example.com"),
                                        secret(8, "Lambda", "https://lambda.example.com")};
  ASSERT_TRUE(db_.replaceRecords(records));
  // Count 2 at rowids 1 and 2, with matching ids at both ends, so the index is built from the
  // records.
  ASSERT_TRUE(index_.refresh(records));
  EXPECT_EQ(found("mail"), std::vector<std::string>{"Kappa MAIL"});
  EXPECT_EQ(onDomain("lambda.example.com"), std::vector<std::int64_t>{2});

  // Records that are not what the store holds are not believed.
  ASSERT_TRUE(db_.insertRecord(secret(9, "Mu mail")));
  // The extra row makes the count 3, so the store is read instead.
  ASSERT_TRUE(index_.refresh(records));
  EXPECT_EQ(found("mail"), (std::vector<std::string>{"Kappa MAIL", "Mu mail"}));
  const std::vector<Secrets> others = {secret(70, "Nu mail"), secret(80, "Xi")};
  ASSERT_TRUE(db_.replaceRecords(records));
  // Count and positions match, but the end ids 70 and 80 do not, so the index is rebuilt from the
  // store.
  ASSERT_TRUE(index_.refresh(others));
  EXPECT_EQ(found("mail"), std::vector<std::string>{"Kappa MAIL"});
}

}  // namespace
}  // namespace store
