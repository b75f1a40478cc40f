#include "store/database.h"

#include <sqlite3.h>

#include <string>

#include "store/case_fold.h"
#include "store/url_host.h"

namespace store {

namespace {

void foldFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = sqlite3_value_text(argv[0]);
  const int size = sqlite3_value_bytes(argv[0]);
  const std::string folded = foldCase(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
  sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string_view textArgument(sqlite3_value* value) {
  const auto* text = sqlite3_value_text(value);
  const int size = sqlite3_value_bytes(value);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

// keyrona_url_on_domain(url_list, domain_key): 1 when a URL of the list is on the domain.
void urlOnDomainFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_TEXT ||
      sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
    sqlite3_result_int(context, 0);
    return;
  }
  sqlite3_result_int(context,
                     urlListMatchesDomain(textArgument(argv[0]), textArgument(argv[1])) ? 1 : 0);
}

}  // namespace

bool DbError::fileIsUnusable() const {
  const int primary = code & 0xff;
  return unusable_file || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DbError::isSqlError() const {
  return (code & 0xff) == SQLITE_ERROR;
}

bool DbError::isBusy() const {
  return (code & 0xff) == SQLITE_BUSY;
}

void Database::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

Database::Database(sqlite3* db) : db_(db) {}

util::Result<Database, DbError> Database::open(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    return raw != nullptr ? db.lastError() : DbError{rc, sqlite3_errstr(rc)};
  }
  sqlite3_extended_result_codes(raw, 1);
  db.setBusyTimeout(kDefaultBusyTimeout);
  if (sqlite3_create_function_v2(raw, "keyrona_fold", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 foldFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(raw, "keyrona_url_on_domain", 2,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 urlOnDomainFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return db.lastError();
  }
  return db;
}

void Database::setBusyTimeout(std::chrono::milliseconds wait) {
  sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
}

bool Database::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated string.
  const std::string text(sql);
  return sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  return Statement(stmt);
}

DbError Database::lastError() const {
  return DbError{sqlite3_extended_errcode(db_.get()), sqlite3_errmsg(db_.get())};
}

std::int64_t Database::changes() const {
  return sqlite3_changes64(db_.get());
}

bool Database::inTransaction() const {
  return sqlite3_get_autocommit(db_.get()) == 0;
}

void Database::keepLogOnClose() {
  int persist = 1;
  sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

}  // namespace store
