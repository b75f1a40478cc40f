#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/entity.h"
#include "store/fetch_sql.h"
#include "store/predicate.h"
#include "store/records.h"
#include "store/store_file.h"
#include "store/transaction.h"
#include "store/value.h"

namespace platform {
class Log;
class Timer;
class TimerMaker;
}  // namespace platform

namespace store {

// The store "KvModel" (one SQLite file, KvModel.sqlite, in write-ahead-log mode) and the
// operations every part of the extension reads and writes it with.
//
// The file is opened, created or upgraded on the first operation. A file that is not a database,
// is corrupt, or has a schema newer than this program is logged as "Unresolved error " + the
// error, moved aside under a time-stamped name and replaced by an empty store: the store only
// mirrors the server and the next vault load refills it. When even that fails (or the data
// directory cannot be made) `Options::stop_process` runs; if it returns, the operations fail.
//
// Operations never throw and are each atomic; failures answer nothing, 0 or false and leave the
// store as it was. Corruption found later by an operation is handled like corruption at open,
// before the next operation. Several connections may share the file (the vault load writes
// through its own, another browser profile runs another host): the damaged file is moved aside
// once, and each connection turns to the file that replaced it before its next operation.
// Use one KvDB from one thread only.
class KvDB {
 public:
  static constexpr std::string_view kFileName = "KvModel.sqlite";

  struct Options {
    // Runs when no usable store can be opened. Empty: end the process.
    std::function<void()> stop_process;
    // When false, commits leave the write-ahead log to grow until saveAction() writes it
    // through: for a connection that writes large transactions off the main thread and
    // checkpoints after handing its result over, not inside the commit.
    bool checkpoint_on_commit = true;
    // The page cache of the connection, in KiB; SQLite's default (2 MiB) when absent. A large
    // transaction whose indexes do not fit in it writes pages out and reads them back.
    std::optional<int> cache_kib = std::nullopt;
    // For the main loop's connection: a setting write that finds another connection writing
    // (the vault load of this host's worker, or of another browser profile's host) is put off
    // rather than waited for, tried again on a timer from here until it is stored, and
    // getSetting answers the new value meanwhile. Without timers such a write waits on the
    // calling thread until the other writer is done, as a worker thread may.
    platform::TimerMaker* retry_timers = nullptr;
  };

  // `data_directory` is made (mode 0700) when the store is first opened.
  KvDB(std::filesystem::path data_directory, platform::Log& log);
  KvDB(std::filesystem::path data_directory, platform::Log& log, Options options);
  ~KvDB();
  KvDB(const KvDB&) = delete;
  KvDB& operator=(const KvDB&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Records of `Record`'s entity matching the request, in order; nothing on failure.
  template <class Record>
  std::optional<std::vector<Record>> fetchRecords(const FetchRequest& request = {}) {
    auto rows = fetchRows(RecordTraits<Record>::kEntity, request);
    if (!rows) {
      return std::nullopt;
    }
    std::vector<Record> records;
    records.reserve(rows->size());
    for (Row& row : *rows) {
      records.push_back(recordFromRow<Record>(std::move(row)));
    }
    return records;
  }

  // As fetchRecords, with each record as its values in attribute order.
  std::optional<std::vector<Row>> fetchRows(Entity entity, const FetchRequest& request);

  // Records matching `predicate` (all records when there is none); 0 on failure.
  std::int64_t countRecords(Entity entity,
                            const std::optional<Predicate>& predicate = std::nullopt);

  // Sets `values` (attribute name to value) on the first record in store order that matches
  // `predicate`. False when none matches, an attribute is unknown or a value is not of the
  // attribute's kind; then nothing changes.
  bool updateFirstRecord(Entity entity, const Predicate& predicate, const AttributeValues& values);

  // Deletes the first record in store order that matches `predicate`. Without a predicate
  // nothing is deleted and the answer is false.
  bool deleteFirstRecord(Entity entity, const std::optional<Predicate>& predicate);

  // Deletes every record of `entity` in one statement.
  bool clearEntity(Entity entity);

  template <class Record>
  bool insertRecord(const Record& record) {
    const Row row = rowFromRecord(record);
    return insertRows(RecordTraits<Record>::kEntity, std::span(&row, 1));
  }

  // Inserts all of `records`, or none of them.
  template <class Record>
  bool insertRecords(const std::vector<Record>& records) {
    return insertRows(RecordTraits<Record>::kEntity, toRows(records));
  }

  // Replaces every record of the entity with `records` in one transaction: afterwards, or after
  // a crash at any point, the entity holds either its old records or the new ones.
  template <class Record>
  bool replaceRecords(const std::vector<Record>& records) {
    return replaceRows(RecordTraits<Record>::kEntity, toRows(records));
  }

  // Value of the setting named exactly `name` (case-sensitive), first match; nothing when no
  // such setting or it has no value.
  std::optional<std::string> getSetting(std::string_view name);

  // Stores a setting. When a setting named exactly `name` exists, the first setting whose name
  // equals `name` ignoring case gets this name and value (logging "Update successful" or "Update
  // unsuccessful"); otherwise a new setting is inserted, even beside one whose name differs only
  // in case. False when nothing was stored. A write that finds another connection writing is
  // not lost: see Options::retry_timers.
  bool setSetting(std::string_view name, std::string_view value);

  // Every operation commits on its own; this writes what was committed through to the main file
  // (a checkpoint of the write-ahead log). Failures are logged.
  void saveAction();

  // A transaction over several operations, e.g. a load that replaces more than one entity. It
  // must end before this KvDB does. Nothing when the store is unavailable or busy.
  std::optional<Transaction> beginTransaction();

  // For caches kept beside the store (SecretSearchIndex): whether what a cache read is still
  // what the store holds. The stamp of an entity changes with every write to it through this
  // KvDB, with every commit of another connection to the file, and when the file is replaced.
  // Nothing while a transaction is open (its writes may yet be rolled back) or when the store
  // is unavailable: a cache must not be trusted, nor filled, then.
  struct ChangeStamp {
    std::uint64_t opening = 0;
    std::uint64_t writes = 0;
    std::int64_t file_version = 0;

    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
  };
  std::optional<ChangeStamp> changeStamp(Entity entity);

  // For such caches: runs the query `sql` (its values bound from `bindings`) and hands each
  // result row to `row`. False when it failed; rows already handed over stay handed over.
  bool readRows(std::string_view sql, std::span<const Value> bindings,
                const std::function<void(const Statement&)>& row);

 private:
  template <class Record>
  static std::vector<Row> toRows(const std::vector<Record>& records) {
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (const Record& record : records) {
      rows.push_back(rowFromRecord(record));
    }
    return rows;
  }

  enum class SettingWrite { stored, busy, failed };
  // One setting write. `brief`: gives up as busy when another connection keeps the write lock
  // for more than a moment; otherwise waits for it.
  SettingWrite writeSetting(std::string_view name, std::string_view value, bool brief);
  // Writes the settings put off, in order, until one finds the store busy again.
  void retryPendingSettings();
  std::optional<std::string> storedSetting(std::string_view name);

  bool insertRows(Entity entity, std::span<const Row> rows);
  bool replaceRows(Entity entity, std::span<const Row> rows);
  bool insertRowsUnguarded(Database& db, const EntitySchema& schema, std::span<const Row> rows);

  // The open connection, opening the store first when needed; null when it cannot be opened.
  Database* connection();
  bool openStore();
  // Runs Options::stop_process (ending the process unless a test says otherwise); false.
  bool stop();
  // Moves the unusable file `damaged` aside, unless another connection did, and logs where to;
  // false (logged) when it cannot be moved.
  bool moveUnusableFileAside(const FileIdentity& damaged);
  // Closes the connection without touching the files the store's name now stands for.
  void closeConnection();
  // Reports a failed call; an unusable file is replaced before the next operation.
  void noteFailure(std::string_view operation, const DbError& error);
  std::optional<Predicate::Sql> compile(const EntitySchema& schema, const Predicate& predicate);

  std::filesystem::path directory_;
  std::filesystem::path path_;
  platform::Log& log_;
  Options options_;
  void noteWrite(Entity entity) { ++writes_[static_cast<std::size_t>(entity)]; }

  std::optional<Database> db_;
  // The file db_ has open.
  std::optional<FileIdentity> file_;
  bool replace_file_ = false;
  std::uint64_t openings_ = 0;
  std::array<std::uint64_t, 7> writes_{};
  // Setting writes put off while another connection writes, oldest first.
  std::vector<std::pair<std::string, std::string>> pending_settings_;
  std::unique_ptr<platform::Timer> retry_timer_;
};

}  // namespace store
