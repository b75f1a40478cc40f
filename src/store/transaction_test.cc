/*
 * Exercises Transaction through a KvDB in a temp directory seeded with two secrets. Writes in an
 * uncommitted transaction vanish, committed ones survive reopening, an inner transaction dropped
 * uncommitted undoes only its own writes, and a process that exits before commit leaves the old
 * records on disk.
 */
#include "store/transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/kv_db.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

std::vector<Secrets> secretsNamed(const std::vector<std::string>& names) {
  std::vector<Secrets> secrets;
  for (const auto& name : names) {
    Secrets s;
    // Ids count from 1 in list order, so the same names always give equal records when compared.
    s.secretId = static_cast<std::int64_t>(secrets.size()) + 1;
    s.secret_name = name;
    secrets.push_back(s);
  }
  return secrets;
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.insertRecords(secretsNamed({"old 1", "old 2"}))); }

  // Clears Secrets and writes new ones, as a vault load does, inside the caller's transaction.
  void replaceSecrets() {
    ASSERT_TRUE(db_.clearEntity(Entity::Secrets));
    ASSERT_TRUE(db_.insertRecords(secretsNamed({"new"})));
    ASSERT_TRUE(db_.setSetting("data_loaded", "true"));
  }

  TempDir dir_;
  RecordingLog log_;
  KvDB db_{dir_.path(), log_};
};

TEST_F(TransactionTest, keepsNothingUnlessCommitted) {
  {
    auto transaction = db_.beginTransaction();
    ASSERT_TRUE(transaction);
    replaceSecrets();
  }
  EXPECT_EQ(db_.fetchRecords<Secrets>(), secretsNamed({"old 1", "old 2"}));
  EXPECT_EQ(db_.getSetting("data_loaded"), std::nullopt);

  {
    auto transaction = db_.beginTransaction();
    ASSERT_TRUE(transaction);
    replaceSecrets();
    ASSERT_TRUE(transaction->commit());
  }
  // A second KvDB on the same directory shows that the commit reached the file, not just this
  // connection.
  KvDB reopened(dir_.path(), log_);
  EXPECT_EQ(reopened.fetchRecords<Secrets>(), secretsNamed({"new"}));
  EXPECT_EQ(reopened.getSetting("data_loaded"), "true");
}

TEST_F(TransactionTest, nestedTransactionRollsBackOnlyItsOwnWrites) {
  auto outer = db_.beginTransaction();
  ASSERT_TRUE(outer);
  ASSERT_TRUE(db_.setSetting("folders_loaded", "true"));
  {
    auto inner = db_.beginTransaction();
    ASSERT_TRUE(inner);
    replaceSecrets();
  }
  ASSERT_TRUE(outer->commit());

  EXPECT_EQ(db_.fetchRecords<Secrets>(), secretsNamed({"old 1", "old 2"}));
  EXPECT_EQ(db_.getSetting("data_loaded"), std::nullopt);
  EXPECT_EQ(db_.getSetting("folders_loaded"), "true");
}

TEST_F(TransactionTest, aCrashDuringAReplaceLeavesTheOldRecords) {
  // _Exit ends the child at once with no destructors, so no code commits or rolls back the
  // transaction; exit code 1 marks that it never began.
  EXPECT_EXIT(
      {
        auto transaction = db_.beginTransaction();
        replaceSecrets();
        std::_Exit(transaction ? 0 : 1);  // dies before commit
      },
      ::testing::ExitedWithCode(0), "");

  KvDB after_crash(dir_.path(), log_);
  EXPECT_EQ(after_crash.fetchRecords<Secrets>(), secretsNamed({"old 1", "old 2"}));
  EXPECT_EQ(after_crash.getSetting("data_loaded"), std::nullopt);
  // Writing through the new connection and then reading through db_ shows that the store is
  // writable and shared again after the crash.
  ASSERT_TRUE(after_crash.replaceRecords(secretsNamed({"new"})));
  EXPECT_EQ(db_.fetchRecords<Secrets>(), secretsNamed({"new"}));
}

}  // namespace
}  // namespace store
