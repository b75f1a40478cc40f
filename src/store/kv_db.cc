/*
 * Carries out the store's operations on one SQLite connection that is opened lazily. Each public
 * call asks connection() for the database, builds SQL from the entity schema and a compiled
 * predicate, binds values, steps the statement and reports failures through noteFailure. A failure
 * that marks the file unusable only sets replace_file_; the next connection() call made outside a
 * transaction moves the file aside and reopens. Each successful write bumps a per-entity counter,
 * which changeStamp reports together with the opening count and SQLite's data_version. Setting
 * writes that meet another writer can wait in pending_settings_ and be retried on a timer, and
 * getSetting reads that queue first.
 */
#include "store/kv_db.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/log.h"
#include "platform/timer.h"
#include "store/case_fold.h"
#include "store/data_directory.h"
#include "store/store_file.h"

namespace store {

namespace {

// How long a setting write from the main loop waits for another writer before it is put off,
// and how often it is tried again then.
constexpr std::chrono::milliseconds kSettingWriteWait{50};
constexpr std::chrono::milliseconds kSettingRetryInterval{100};
// How long a setting write without a retry timer waits for another writer in all: longer than
// the largest vault load holds the lock.
constexpr std::chrono::minutes kSettingWriteLongestWait{2};

// The transaction of a setting write; see KvDB::writeSetting.
std::optional<Transaction> beginSettingWrite(Database& db, bool brief) {
  // A brief begin waits at most kSettingWriteWait for the lock. The default timeout is then
  // restored, so the other operations on this connection keep their usual wait.
  if (brief) {
    db.setBusyTimeout(kSettingWriteWait);
    auto transaction = Transaction::begin(db);
    db.setBusyTimeout(Database::kDefaultBusyTimeout);
    return transaction;
  }
  // Otherwise each begin waits out the connection's default busy timeout and is tried again after
  // a busy error until two minutes have passed. Success or any other error ends the loop at once.
  const auto give_up = std::chrono::steady_clock::now() + kSettingWriteLongestWait;
  for (;;) {
    auto transaction = Transaction::begin(db);
    if (transaction || !db.lastError().isBusy() || std::chrono::steady_clock::now() >= give_up) {
      return transaction;
    }
  }
}

// The first record in store order that matches `where`.
std::string firstMatch(const EntitySchema& schema, const std::string& where) {
  // A scalar subquery that yields the smallest matching rowid, or NULL when nothing matches.
  // "rowid = NULL" then matches no row, so the caller sees zero changes.
  return "(SELECT rowid FROM " + quoteIdentifier(schema.name()) + " WHERE " + where +
         " ORDER BY rowid LIMIT 1)";
}

// Whether `value` is of the kind of `attribute`.
bool fitsColumn(const Attribute& attribute, const Value& value) {
  // Absent values are allowed only in string and json columns; numeric and flag columns need a
  // value.
  const bool absent = std::holds_alternative<std::monostate>(value);
  const auto* number = std::get_if<std::int64_t>(&value);
  switch (attribute.type) {
    case AttributeType::string:
      return absent || std::holds_alternative<std::string>(value);
    case AttributeType::int64:
      return number != nullptr;
    case AttributeType::int16:
      // E.g. 40000 is rejected for an int16 attribute, while -32768 is accepted.
      return number != nullptr && *number >= INT16_MIN && *number <= INT16_MAX;
    case AttributeType::boolean:
      // A flag may come as a bool or as the integer 0 or 1; 2 is rejected.
      return std::holds_alternative<bool>(value) ||
             (number != nullptr && (*number == 0 || *number == 1));
    case AttributeType::json:
      return absent || std::holds_alternative<JsonValue>(value);
  }
  return false;
}

// `value` in the form the column of `attribute` holds, or nothing when it is not of the
// attribute's kind.
std::optional<Value> columnValue(const Attribute& attribute, const Value& value) {
  if (!fitsColumn(attribute, value)) {
    return std::nullopt;
  }
  // Flags are stored as integers, true as 1 and false as 0; every other value is kept as given.
  if (const auto* flag = std::get_if<bool>(&value)) {
    return Value(std::int64_t{*flag ? 1 : 0});
  }
  return value;
}

// The shadow value of a folded attribute.
Value foldedValue(const Value& value) {
  // The shadow column gets the folded text of a string and null for an absent value.
  if (const auto* text = std::get_if<std::string>(&value)) {
    return foldCase(*text);
  }
  return std::monostate{};
}

// Turns one result column back into a Value by the attribute's type. SQL NULL reads as an absent
// value whatever the type.
Value readColumn(const Statement& statement, int column, AttributeType type) {
  if (statement.isNull(column)) {
    return std::monostate{};
  }
  switch (type) {
    case AttributeType::string:
      return statement.columnText(column);
    case AttributeType::int64:
    case AttributeType::int16:
      return statement.columnInt(column);
    case AttributeType::boolean:
      // Any nonzero stored integer reads as true.
      return statement.columnInt(column) != 0;
    case AttributeType::json:
      // Text that does not parse as JSON reads as absent instead of failing the fetch.
      if (auto json = util::parseJson(statement.columnText(column))) {
        return JsonValue{std::move(*json)};
      }
      return std::monostate{};
  }
  return std::monostate{};
}

}  // namespace

KvDB::KvDB(std::filesystem::path data_directory, platform::Log& log)
    : KvDB(std::move(data_directory), log, Options{}) {}

KvDB::KvDB(std::filesystem::path data_directory, platform::Log& log, Options options)
    : directory_(std::move(data_directory)),
      path_(directory_ / kFileName),
      log_(log),
      options_(std::move(options)) {}

KvDB::~KvDB() {
  retry_timer_.reset();
  // The last chance for writes put off: wait for the other writer as long as a write may.
  for (const auto& [name, value] : std::exchange(pending_settings_, {})) {
    // A write still busy or failed after that wait is only logged, and its value is not stored.
    if (writeSetting(name, value, false) != SettingWrite::stored) {
      log_.line("Store setting " + name + " was not written: the store stayed busy");
    }
  }
}

Database* KvDB::connection() {
  // Replacement is only checked between transactions, so an open transaction's connection is never
  // closed under it.
  if (db_ && !db_->inTransaction()) {
    if (replace_file_) {
      replace_file_ = false;
      // Copied before closeConnection clears file_, so the move aside targets the file that was
      // found damaged.
      const auto damaged = file_;
      closeConnection();
      // Without a known file identity, or when the move fails, the store cannot be replaced:
      // stop() runs and null makes the operation fail.
      if (!damaged || !moveUnusableFileAside(*damaged)) {
        stop();
        return nullptr;
      }
    } else if (fileIdentity(path_) != file_) {
      // Another connection found the file damaged and replaced it.
      closeConnection();
    }
  }
  // Also reached after either close above, so whatever file now has the store's name is opened.
  if (!db_ && !openStore()) {
    return nullptr;
  }
  return &*db_;
}

void KvDB::closeConnection() {
  if (db_) {
    db_->keepLogOnClose();
  }
  db_.reset();
  file_.reset();
}

// Returns false so that callers can write "return stop();" and fail when stop_process returns
// instead of ending the process.
bool KvDB::stop() {
  if (options_.stop_process) {
    options_.stop_process();
  } else {
    std::_Exit(EXIT_FAILURE);
  }
  return false;
}

bool KvDB::openStore() {
  // Cleared so that a flag left from an earlier connection cannot move aside the file about to be
  // opened.
  replace_file_ = false;

  std::string directory_error;
  if (!createPrivateDirectory(directory_, directory_error)) {
    log_.line("Unresolved error " + directory_error);
    return stop();
  }
  const StoreFileSettings settings{.checkpoint_on_commit = options_.checkpoint_on_commit,
                                   .cache_kib = options_.cache_kib};
  std::optional<FileIdentity> opened_file;
  // opened_file may be filled with the identity of the file found at path_ even when opening
  // fails; below, an unusable file is moved aside by that identity.
  auto opened = openStoreFile(path_, settings, opened_file);
  if (opened) {
    db_ = std::move(opened).value();
    file_ = opened_file;
    // Bumped on every successful open, so a stamp taken before a reopen never equals one taken
    // after it.
    ++openings_;
    return true;
  }
  log_.line("Unresolved error " + opened.error().message);
  // Only an unusable file with a known identity is replaced, and only once per call; a second
  // failure below stops.
  if (!opened.error().fileIsUnusable() || !opened_file || !moveUnusableFileAside(*opened_file)) {
    return stop();
  }
  auto fresh = openStoreFile(path_, settings, opened_file);
  if (fresh) {
    db_ = std::move(fresh).value();
    file_ = opened_file;
    ++openings_;
    return true;
  }
  log_.line("Unresolved error " + fresh.error().message);
  return stop();
}

bool KvDB::moveUnusableFileAside(const FileIdentity& damaged) {
  const auto aside = store::moveUnusableFileAside(path_, damaged);
  if (!aside) {
    log_.line("Unresolved error " + aside.error());
    return false;
  }
  // An empty result means nothing was moved here, and nothing is logged then.
  if (aside.value()) {
    log_.line("Moved the unusable store to " + aside.value()->string() +
              " and started an empty one");
  }
  return true;
}

void KvDB::noteFailure(std::string_view operation, const DbError& error) {
  // The file is not replaced in the middle of an operation that may hold a transaction;
  // connection() does it before the next one.
  if (error.fileIsUnusable()) {
    log_.line("Unresolved error " + error.message);
    replace_file_ = true;
    return;
  }
  log_.line("Store " + std::string(operation) + " failed: " + error.message);
}

std::optional<Predicate::Sql> KvDB::compile(const EntitySchema& schema,
                                            const Predicate& predicate) {
  auto sql = predicate.toSql(schema);
  if (!sql.ok()) {
    log_.line("Store query rejected: " + sql.error);
    return std::nullopt;
  }
  return sql;
}

std::optional<std::vector<Row>> KvDB::fetchRows(Entity entity, const FetchRequest& request) {
  const EntitySchema& schema = schemaOf(entity);
  // A bad sort key or predicate is rejected before any connection is opened.
  const auto sql = fetchSql(schema, request);
  if (!sql) {
    log_.line("Store query rejected: " + sql.error());
    return std::nullopt;
  }

  Database* db = connection();
  if (db == nullptr) {
    return std::nullopt;
  }
  auto statement = db->prepare(sql->text);
  if (!statement) {
    noteFailure("fetch", db->lastError());
    return std::nullopt;
  }
  // Parameters are bound 1..n in the order fetchSql made them: the predicate values, then the
  // limit and offset when paging.
  statement->bindAll(sql->bindings);
  const auto attributes = schema.attributes();
  std::vector<Row> rows;
  for (;;) {
    switch (statement->step()) {
      case Statement::Step::row: {
        Row row;
        row.reserve(attributes.size());
        // The select list holds the attribute columns in attribute order, so column i is attribute
        // i; shadow columns are never read back.
        for (std::size_t i = 0; i < attributes.size(); ++i) {
          row.push_back(readColumn(*statement, static_cast<int>(i), attributes[i].type));
        }
        rows.push_back(std::move(row));
        break;
      }
      case Statement::Step::done:
        return rows;
      case Statement::Step::failed:
        noteFailure("fetch", db->lastError());
        return std::nullopt;
    }
  }
}

// 0 stands both for no records and for any failure, which is logged.
std::int64_t KvDB::countRecords(Entity entity, const std::optional<Predicate>& predicate) {
  const EntitySchema& schema = schemaOf(entity);
  std::string sql = "SELECT count(*) FROM " + quoteIdentifier(schema.name());
  std::vector<Value> bindings;
  if (predicate) {
    auto where = compile(schema, *predicate);
    if (!where) {
      return 0;
    }
    sql += " WHERE " + where->text;
    bindings = std::move(where->bindings);
  }
  Database* db = connection();
  if (db == nullptr) {
    return 0;
  }
  auto statement = db->prepare(sql);
  if (!statement) {
    noteFailure("count", db->lastError());
    return 0;
  }
  statement->bindAll(bindings);
  // count(*) always yields one row, so anything else is a failure.
  if (statement->step() != Statement::Step::row) {
    noteFailure("count", db->lastError());
    return 0;
  }
  return statement->columnInt(0);
}

bool KvDB::updateFirstRecord(Entity entity, const Predicate& predicate,
                             const AttributeValues& values) {
  const EntitySchema& schema = schemaOf(entity);
  auto where = compile(schema, predicate);
  if (!where) {
    return false;
  }

  std::string assignments;
  std::vector<Value> bindings;
  std::vector<bool> assigned(schema.attributes().size(), false);
  // Later entries for the same attribute win, so walk from the back and skip repeats.
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    const auto index = schema.indexOf(it->first);
    if (!index) {
      log_.line("Store update rejected: no attribute " + it->first + " in " + schema.name());
      return false;
    }
    const Attribute& attribute = schema.attributes()[*index];
    // Each entry is checked before repeats are skipped, so an invalid earlier duplicate still
    // rejects the whole update. E.g. {{"value","a"},{"value","b"}} sets value to "b".
    auto value = columnValue(attribute, it->second);
    if (!value) {
      log_.line("Store update rejected: wrong kind of value for " + it->first);
      return false;
    }
    if (assigned[*index]) {
      continue;
    }
    assigned[*index] = true;
    if (!assignments.empty()) {
      assignments += ", ";
    }
    assignments += quoteIdentifier(attribute.name) + " = ?";
    // A folded attribute also rewrites its shadow column, so folded matching and ordering see the
    // new text. The two values are bound in the order of the two placeholders.
    if (attribute.folding == Folding::shadowed) {
      assignments += ", " + quoteIdentifier(attribute.foldedColumn()) + " = ?";
      bindings.push_back(*value);
      bindings.push_back(foldedValue(*value));
    } else {
      bindings.push_back(std::move(*value));
    }
  }

  const std::string first = firstMatch(schema, where->text);
  // With nothing to set, the call only answers whether some record matches, and writes nothing.
  const std::string sql = assignments.empty()
                              ? "SELECT " + first + " IS NOT NULL"
                              : "UPDATE " + quoteIdentifier(schema.name()) + " SET " + assignments +
                                    " WHERE rowid = " + first;
  // The WHERE values come last because the subquery follows every SET placeholder in the SQL text.
  bindings.insert(bindings.end(), where->bindings.begin(), where->bindings.end());

  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  auto statement = db->prepare(sql);
  if (!statement) {
    noteFailure("update", db->lastError());
    return false;
  }
  statement->bindAll(bindings);
  const auto step = statement->step();
  if (step == Statement::Step::failed) {
    noteFailure("update", db->lastError());
    return false;
  }
  if (assignments.empty()) {
    return step == Statement::Step::row && statement->columnInt(0) != 0;
  }
  // Zero changes means no record matched; then no write is counted.
  if (db->changes() != 1) {
    return false;
  }
  noteWrite(entity);
  return true;
}

bool KvDB::deleteFirstRecord(Entity entity, const std::optional<Predicate>& predicate) {
  // No predicate deletes nothing; unlike countRecords it never stands for all records.
  if (!predicate) {
    return false;
  }
  const EntitySchema& schema = schemaOf(entity);
  auto where = compile(schema, *predicate);
  if (!where) {
    return false;
  }
  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  auto statement = db->prepare("DELETE FROM " + quoteIdentifier(schema.name()) +
                               " WHERE rowid = " + firstMatch(schema, where->text));
  if (!statement) {
    noteFailure("delete", db->lastError());
    return false;
  }
  statement->bindAll(where->bindings);
  if (statement->step() != Statement::Step::done) {
    noteFailure("delete", db->lastError());
    return false;
  }
  if (db->changes() != 1) {
    return false;
  }
  noteWrite(entity);
  return true;
}

bool KvDB::clearEntity(Entity entity) {
  if (entity == Entity::Settings) {
    pending_settings_.clear();  // sign-out: nothing written before it may come back
  }
  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  // One DELETE without WHERE. An already empty table still succeeds and counts as a write.
  if (!db->execute("DELETE FROM " + quoteIdentifier(schemaOf(entity).name()))) {
    noteFailure("clear", db->lastError());
    return false;
  }
  noteWrite(entity);
  return true;
}

bool KvDB::insertRowsUnguarded(Database& db, const EntitySchema& schema,
                               std::span<const Row> rows) {
  const auto attributes = schema.attributes();
  std::string columns;
  std::string placeholders;
  for (const Attribute& attribute : attributes) {
    // E.g. attributes a (folded) and b give the columns a, folded_a and b, with three
    // placeholders.
    for (const std::string& column :
         attribute.folding == Folding::shadowed
             ? std::vector<std::string>{attribute.name, attribute.foldedColumn()}
             : std::vector<std::string>{attribute.name}) {
      columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
      placeholders += placeholders.empty() ? "?" : ", ?";
    }
  }
  // Prepared once and stepped once per row, with a reset after each step so the next row's values
  // can be bound.
  auto statement = db.prepare("INSERT INTO " + quoteIdentifier(schema.name()) + " (" + columns +
                              ") VALUES (" + placeholders + ")");
  if (!statement) {
    noteFailure("insert", db.lastError());
    return false;
  }
  for (const Row& row : rows) {
    // A bad row stops the loop and returns false, so the caller never commits its transaction.
    if (row.size() != attributes.size()) {
      log_.line("Store insert rejected: wrong number of values for " + schema.name());
      return false;
    }
    int index = 1;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      // Bound as it is, without a copy: a flag binds as 1 or 0.
      if (!fitsColumn(attributes[i], row[i])) {
        log_.line("Store insert rejected: wrong kind of value for " + attributes[i].name);
        return false;
      }
      statement->bind(index++, row[i]);
      if (attributes[i].folding == Folding::shadowed) {
        statement->bind(index++, foldedValue(row[i]));
      }
    }
    if (statement->step() != Statement::Step::done) {
      noteFailure("insert", db.lastError());
      return false;
    }
    statement->reset();
  }
  return true;
}

bool KvDB::insertRows(Entity entity, std::span<const Row> rows) {
  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  // All rows go into one transaction, and the commit runs only when every row was inserted.
  auto transaction = Transaction::begin(*db);
  if (!transaction) {
    noteFailure("insert", db->lastError());
    return false;
  }
  if (!insertRowsUnguarded(*db, schemaOf(entity), rows)) {
    return false;
  }
  if (!transaction->commit()) {
    noteFailure("insert", db->lastError());
    return false;
  }
  noteWrite(entity);
  return true;
}

bool KvDB::replaceRows(Entity entity, std::span<const Row> rows) {
  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  auto transaction = Transaction::begin(*db);
  if (!transaction) {
    noteFailure("replace", db->lastError());
    return false;
  }
  const EntitySchema& schema = schemaOf(entity);
  // The delete and the inserts share the transaction, so a failure in either leaves nothing
  // committed.
  if (!db->execute("DELETE FROM " + quoteIdentifier(schema.name()))) {
    noteFailure("replace", db->lastError());
    return false;
  }
  if (!insertRowsUnguarded(*db, schema, rows)) {
    return false;
  }
  if (!transaction->commit()) {
    noteFailure("replace", db->lastError());
    return false;
  }
  noteWrite(entity);
  return true;
}

std::optional<std::string> KvDB::getSetting(std::string_view name) {
  // Queued writes are kept oldest first; the reverse scan finds the newest queued value for the
  // name, which is not in the file yet.
  for (auto it = pending_settings_.rbegin(); it != pending_settings_.rend(); ++it) {
    if (it->first == name) {
      return it->second;
    }
  }
  return storedSetting(name);
}

std::optional<std::string> KvDB::storedSetting(std::string_view name) {
  Database* db = connection();
  if (db == nullptr) {
    return std::nullopt;
  }
  auto statement =
      db->prepare(R"(SELECT "value" FROM "Settings" WHERE "name" = ? ORDER BY rowid LIMIT 1)");
  if (!statement) {
    noteFailure("setting lookup", db->lastError());
    return std::nullopt;
  }
  statement->bindText(1, name);
  switch (statement->step()) {
    case Statement::Step::row:
      // A stored NULL value answers nothing, just like a missing setting.
      if (statement->isNull(0)) {
        return std::nullopt;
      }
      return statement->columnText(0);
    case Statement::Step::done:
      return std::nullopt;
    case Statement::Step::failed:
      noteFailure("setting lookup", db->lastError());
      return std::nullopt;
  }
  return std::nullopt;
}

bool KvDB::setSetting(std::string_view name, std::string_view value) {
  if (!pending_settings_.empty()) {
    // Behind the writes put off, so that they land in the order they were made.
    pending_settings_.emplace_back(name, value);
    retryPendingSettings();
    return true;
  }
  // The write is brief only on a connection with retry timers; without them it waits, and busy is
  // never the answer.
  switch (writeSetting(name, value, options_.retry_timers != nullptr)) {
    case SettingWrite::stored:
      return true;
    case SettingWrite::failed:
      return false;
    case SettingWrite::busy:
      break;
  }
  log_.line("Store busy: the setting " + std::string(name) +
            " is written once the other writer is done");
  // A busy write is queued and answered as stored, since getSetting already returns the new value.
  pending_settings_.emplace_back(name, value);
  retryPendingSettings();
  return true;
}

void KvDB::retryPendingSettings() {
  // Strict order: the first busy entry ends the loop, so a later write never overtakes an earlier
  // one.
  while (!pending_settings_.empty()) {
    const auto& [name, value] = pending_settings_.front();
    const auto written = writeSetting(name, value, true);
    if (written == SettingWrite::busy) {
      // Made on the first busy retry and kept for later ones.
      if (!retry_timer_) {
        retry_timer_ = options_.retry_timers->create();
      }
      // A timer that is already running is left alone, so at most one retry is scheduled at a
      // time.
      if (!retry_timer_->isRunning()) {
        retry_timer_->startSingleShot(kSettingRetryInterval, [this] { retryPendingSettings(); });
      }
      return;
    }
    // A failed write is dropped like a stored one; only busy keeps an entry in the queue.
    pending_settings_.erase(pending_settings_.begin());
  }
}

KvDB::SettingWrite KvDB::writeSetting(std::string_view name, std::string_view value, bool brief) {
  Database* db = connection();
  if (db == nullptr) {
    return SettingWrite::failed;
  }
  // The lookup and the write form one unit, so another process cannot insert in between.
  auto transaction = beginSettingWrite(*db, brief);
  // Busy is answered only for a brief write; a long wait that still finds the store busy counts as
  // a failure.
  if (!transaction && brief && db->lastError().isBusy()) {
    return SettingWrite::busy;
  }
  if (!transaction) {
    noteFailure("setting write", db->lastError());
    return SettingWrite::failed;
  }
  bool stored = false;
  // The exact lookup picks between update and insert. E.g. with "Theme" stored, writing "theme"
  // finds no exact match and inserts a second row; writing "Theme" updates the first name equal to
  // it ignoring case.
  if (storedSetting(name)) {
    stored = updateFirstRecord(Entity::Settings,
                               Predicate::equalsIgnoringCase("name", std::string(name)),
                               {{"name", std::string(name)}, {"value", std::string(value)}});
    log_.line(stored ? "Update successful" : "Update unsuccessful");
  } else {
    Settings setting;
    setting.name = std::string(name);
    setting.value = std::string(value);
    stored = insertRecord(setting);
  }
  if (!stored) {
    return SettingWrite::failed;
  }
  if (!transaction->commit()) {
    noteFailure("setting write", db->lastError());
    return SettingWrite::failed;
  }
  return SettingWrite::stored;
}

void KvDB::saveAction() {
  Database* db = connection();
  // No checkpoint while this connection has a transaction open.
  if (db == nullptr || db->inTransaction()) {
    return;
  }
  // A PASSIVE checkpoint copies what it can without waiting for other readers or writers.
  if (!db->execute("PRAGMA wal_checkpoint(PASSIVE)")) {
    noteFailure("checkpoint", db->lastError());
  }
}

std::optional<KvDB::ChangeStamp> KvDB::changeStamp(Entity entity) {
  Database* db = connection();
  if (db == nullptr || db->inTransaction()) {
    return std::nullopt;
  }
  // data_version changes when another connection commits to the file; this connection's own
  // commits are counted in writes_ instead.
  auto statement = db->prepare("PRAGMA data_version");
  if (!statement || statement->step() != Statement::Step::row) {
    noteFailure("change check", db->lastError());
    return std::nullopt;
  }
  // Each reopen bumps opening, so a stamp taken before the file was replaced never equals one
  // taken after.
  return ChangeStamp{.opening = openings_,
                     .writes = writes_[static_cast<std::size_t>(entity)],
                     .file_version = statement->columnInt(0)};
}

bool KvDB::readRows(std::string_view sql, std::span<const Value> bindings,
                    const std::function<void(const Statement&)>& row) {
  Database* db = connection();
  if (db == nullptr) {
    return false;
  }
  auto statement = db->prepare(sql);
  if (!statement) {
    noteFailure("read", db->lastError());
    return false;
  }
  statement->bindAll(bindings);
  for (;;) {
    switch (statement->step()) {
      case Statement::Step::row:
        row(*statement);
        break;
      case Statement::Step::done:
        return true;
      case Statement::Step::failed:
        noteFailure("read", db->lastError());
        return false;
    }
  }
}

std::optional<Transaction> KvDB::beginTransaction() {
  Database* db = connection();
  if (db == nullptr) {
    return std::nullopt;
  }
  // A busy or failed begin is logged and answers nothing.
  auto transaction = Transaction::begin(*db);
  if (!transaction) {
    noteFailure("transaction", db->lastError());
  }
  return transaction;
}

}  // namespace store
