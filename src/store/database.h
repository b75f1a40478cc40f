#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/statement.h"
#include "util/result.h"

struct sqlite3;

namespace store {

// What went wrong in a database call.
struct DbError {
  // SQLite's extended result code; 0 when the failure was found above SQLite.
  int code = 0;
  std::string message{};
  // Set above SQLite for a file that opened but cannot serve as the store (a newer schema).
  bool unusable_file = false;

  // The file cannot be used as it is: not a database, corrupt, or of an unknown version.
  // Failures of the disk or of permissions are not this: moving the file aside would not help.
  bool fileIsUnusable() const;
  // SQLite's generic error: the SQL does not fit the database (no such table or column, ...).
  bool isSqlError() const;
  // Another connection holds the write lock.
  bool isBusy() const;
};

// One SQLite connection, closed when destroyed. Besides SQLite's own SQL it offers
// `keyrona_fold(text)`, the store's case folding, for upgrades and for matching attributes that
// have no folded column, and `keyrona_url_on_domain(url_list, domain_key)` for domain matching
// (urlListMatchesDomain). Single-threaded: use it from one thread only.
class Database {
 public:
  // Opens or creates the database file at `path`. Writers of another connection are waited for
  // up to a few seconds before a call fails as busy. Fails with SQLite's error when the file
  // cannot be opened or the store's functions cannot be registered.
  static util::Result<Database, DbError> open(const std::filesystem::path& path);

  // How long a call waits for another connection's write lock before it fails as busy.
  void setBusyTimeout(std::chrono::milliseconds wait);
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  // Runs `sql`, one or more statements without parameters.
  bool execute(std::string_view sql);
  std::optional<Statement> prepare(std::string_view sql);

  // The error of the last failed call on this connection.
  DbError lastError() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // True while a transaction is open on this connection.
  bool inTransaction() const;
  // Keeps SQLite from deleting the write-ahead log by its name when this, the last connection
  // to the file, closes: for a file that was moved aside, whose old name now belongs to
  // another file's log.
  void keepLogOnClose();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Database(sqlite3* db);

  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace store
