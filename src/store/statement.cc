/*
 * Wraps one prepared SQLite statement. Each bind goes through noteBind, which keeps only the first
 * failing result code; step() refuses to run while such a code is kept, and reset() clears both
 * the statement and that code for the next run. bind() dispatches a Value by the type it holds to
 * the three typed binds. The column readers read the row that the last step() produced.
 */
#include "store/statement.h"

#include <sqlite3.h>

#include <type_traits>

namespace store {

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

Statement::Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

// Only the first failure is kept. If bindInt fails with SQLITE_RANGE, a later SQLITE_OK or a
// different error does not overwrite it, so step() reports failure whatever binds followed.
void Statement::noteBind(int result) {
  if (result != SQLITE_OK && bind_error_ == SQLITE_OK) {
    bind_error_ = result;
  }
}

void Statement::bindNull(int index) {
  noteBind(sqlite3_bind_null(stmt_.get(), index));
}

void Statement::bindInt(int index, std::int64_t value) {
  noteBind(sqlite3_bind_int64(stmt_.get(), index, value));
}

void Statement::bindText(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the text, so `text` need not outlive the call.
  noteBind(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8));
}

void Statement::bind(int index, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          bindNull(index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          bindInt(index, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          bindInt(index, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::string>) {
          bindText(index, v);
        } else {
          // Every other alternative of Value is bound through its json member, written as compact
          // text.
          bindText(index, util::dumpCompact(v.json));
        }
      },
      value);
}

void Statement::bindAll(std::span<const Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite parameters count from 1, so element 0 goes to ?1.
    bind(static_cast<int>(i + 1), values[i]);
  }
}

Statement::Step Statement::step() {
  if (bind_error_ != SQLITE_OK) {
    return Step::failed;
  }
  switch (sqlite3_step(stmt_.get())) {
    case SQLITE_ROW:
      return Step::row;
    case SQLITE_DONE:
      return Step::done;
    default:
      return Step::failed;
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  // Clearing bindings makes any parameter left unbound before the next step() NULL rather than the
  // value from the previous run; resetting bind_error_ lets step() run again.
  sqlite3_clear_bindings(stmt_.get());
  bind_error_ = SQLITE_OK;
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

std::string Statement::columnText(int column) const {
  const auto* text = sqlite3_column_text(stmt_.get(), column);
  if (text == nullptr) {
    return {};
  }
  const int size = sqlite3_column_bytes(stmt_.get(), column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::string_view Statement::columnTextView(int column) const {
  const auto* text = sqlite3_column_text(stmt_.get(), column);
  if (text == nullptr) {
    return {};
  }
  const int size = sqlite3_column_bytes(stmt_.get(), column);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

}  // namespace store
