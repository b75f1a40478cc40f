#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "store/value.h"

struct sqlite3_stmt;

namespace store {

// One prepared SQLite statement; finalized when destroyed. Made by Database::prepare and valid
// only while that Database lives. Bind indexes and column numbers follow SQLite: binds count
// from 1, columns from 0. A failed bind makes the next step() fail instead of running the
// statement with a parameter missing.
class Statement {
 public:
  enum class Step { row, done, failed };

  void bindNull(int index);
  void bindInt(int index, std::int64_t value);
  void bindText(int index, std::string_view text);
  // Binds `value` by its kind: absent as NULL, flags as 0/1, JSON as its compact text.
  void bind(int index, const Value& value);
  // Binds `values` to parameters 1, 2, ... in order, each as bind() does.
  template <class... Values>
  requires(std::is_constructible_v<Value, const Values&>&&...) void bindAll(
      const Values&... values) {
    [[maybe_unused]] int index = 0;
    (bind(++index, Value(values)), ...);
  }
  // As above, for values gathered at run time (the bindings of a compiled predicate).
  void bindAll(std::span<const Value> values);

  Step step();
  // Makes the statement ready to run again with new bindings.
  void reset();

  bool isNull(int column) const;
  std::int64_t columnInt(int column) const;
  std::string columnText(int column) const;
  // The text of `column` without a copy; valid until the next step(), reset() or column call.
  std::string_view columnTextView(int column) const;

 private:
  friend class Database;
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };

  explicit Statement(sqlite3_stmt* stmt);
  void noteBind(int result);

  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  int bind_error_ = 0;
};

}  // namespace store
