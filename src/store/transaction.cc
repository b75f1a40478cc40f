/*
 * Starts a transaction as BEGIN IMMEDIATE, or as a savepoint when one is already open. commit()
 * issues COMMIT or RELEASE and clears db_ only on success, so that the destructor rolls back
 * exactly the uncommitted cases.
 */
#include "store/transaction.h"

#include "store/database.h"

namespace store {

std::optional<Transaction> Transaction::begin(Database& db) {
  if (db.inTransaction()) {
    if (!db.execute("SAVEPOINT keyrona_nested")) {
      return std::nullopt;
    }
    return Transaction(db, Kind::savepoint);
  }
  if (!db.execute("BEGIN IMMEDIATE")) {
    return std::nullopt;
  }
  return Transaction(db, Kind::outermost);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), kind_(other.kind_) {
  other.db_ = nullptr;
}

Transaction::~Transaction() {
  if (db_ == nullptr) {
    return;
  }
  if (kind_ == Kind::savepoint) {
    // ROLLBACK TO undoes the savepoint's writes but leaves it open, so RELEASE removes it and the
    // outer transaction goes on.
    db_->execute("ROLLBACK TO keyrona_nested; RELEASE keyrona_nested");
  } else if (db_->inTransaction()) {
    // SQLite may already have rolled back on its own after an I/O or memory error.
    db_->execute("ROLLBACK");
  }
}

bool Transaction::commit() {
  if (db_ == nullptr) {
    return false;
  }
  const bool ok = db_->execute(kind_ == Kind::savepoint ? "RELEASE keyrona_nested" : "COMMIT");
  if (ok) {
    db_ = nullptr;
  }
  return ok;
}

}  // namespace store
