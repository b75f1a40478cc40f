#pragma once

#include <optional>

namespace store {

class Database;

// A unit of writes that lands whole or not at all: nothing is kept unless commit() succeeds, and
// destroying an uncommitted transaction rolls it back, so a crash or an early return leaves the
// previous contents. Outside a transaction it takes the write lock at once (BEGIN IMMEDIATE);
// inside another it nests as a savepoint. Must not outlive its Database.
class Transaction {
 public:
  // Nothing when the transaction cannot start (the database is busy or failing).
  static std::optional<Transaction> begin(Database& db);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Makes the writes permanent. On failure they are rolled back when the transaction is
  // destroyed.
  bool commit();

 private:
  enum class Kind { outermost, savepoint };
  Transaction(Database& db, Kind kind) : db_(&db), kind_(kind) {}

  Database* db_;  // null once committed or moved from
  Kind kind_;
};

}  // namespace store
