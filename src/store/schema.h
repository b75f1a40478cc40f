#pragma once

#include "store/database.h"

namespace store {

// The store's tables and their history. The file's SQLite user_version is the schema version;
// each version adds to the one before, and opening an older file upgrades it in place, one
// version per transaction, keeping every record:
//   1  the seven entity tables, one column per attribute
//   2  folded shadow columns of the case-insensitive attributes, filled from the stored text,
//      and the indexes for ordered paging and lookups by key
class Schema {
 public:
  static constexpr int kCurrentVersion = 2;

  // Brings `db` (empty or older) up to `target_version`. A file of a version newer than this
  // program knows fails with an error whose fileIsUnusable() holds.
  static bool upgrade(Database& db, DbError& error, int target_version = kCurrentVersion);

  // Checks, without writing, that `db` is a database of a version this program knows and, when
  // it is of the current version, has the expected tables. Failures of a file that cannot serve
  // as the store have fileIsUnusable().
  static bool checkUsable(Database& db, DbError& error);

  // Checks, by each table's column list, that every entity's table has its attribute and folded
  // columns. A file that lacks one fails with an error whose fileIsUnusable() holds.
  static bool verify(Database& db, DbError& error);

  // The schema version stored in `db`, or nothing when it cannot be read.
  static std::optional<int> versionOf(Database& db);
};

}  // namespace store
