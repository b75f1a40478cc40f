/*
 * Tests the schema through KvDB, the store that opens the file. A version-1 file written with raw
 * SQL must read back whole and be searchable by its folded columns after the store opens it. Files
 * that are not a store, have an unknown version, lack a table or column, or get damaged later must
 * be moved aside once, unchanged, while the store goes on with a fresh file. The stop_process hook
 * counts calls instead of ending the process. The tests check that recovery never calls it and
 * that it is called when no file can be made at all.
 */
#include "store/schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/log.h"
#include "store/kv_db.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// Reads every byte in binary mode so a moved-aside copy can be compared with the original exactly,
// NUL bytes included.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files beside the store that hold a store moved aside.
std::vector<std::filesystem::path> movedAside(const std::filesystem::path& dir) {
  // Only main copies count. A name with the unusable- prefix that ends in -wal is the write-ahead
  // log beside a moved copy and would otherwise count twice.
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("KvModel.sqlite.unusable-") && !name.ends_with("-wal")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Rows go straight into the version-1 tables, so no program write path fills the folded columns.
// Only the upgrade run when KvDB opens the file can make the case-insensitive searches below
// succeed.
TEST(SchemaTest, upgradesAVersionOneFileInPlaceKeepingEveryRecord) {
  TempDir dir;
  {
    auto db = Database::open(dir.path() / "KvModel.sqlite");
    ASSERT_TRUE(db) << db.error().message;
    DbError error;
    // Target 1 stops after the first step, leaving tables without shadow columns or indexes. The
    // enclosing block closes this connection before the store opens the file.
    ASSERT_TRUE(Schema::upgrade(*db, error, 1)) << error.message;
    ASSERT_TRUE(db->execute(R"sql(
      INSERT INTO "Secrets" ("secretId", "secret_name", "secret_urls", "tags", "is_favorite",
                             "sharing_level", "secretData", "creation_time")
        VALUES (11, 'Ärzte Portal', '{"urls":["https://Portal.Example"]}', 'Health', 1, 3,
                'data', 1700000000000),
               (12, 'bank', NULL, NULL, 0, 0, NULL, 0);
      INSERT INTO "FolderSecrets" ("secretId", "secret_name", "secret_description")
        VALUES (21, 'Wiki', 'Team-Seite');
      INSERT INTO "Folders" ("id", "name", "parent_id", "secrets_count")
        VALUES (1, 'finance', 0, 2), (2, 'Finance team', 1, 0);
      INSERT INTO "SecretTypes" ("id", "name", "status", "fields")
        VALUES ('12', 'Web Account', 1, '[{"name":"username"}]');
      INSERT INTO "PasswordPolicies" ("id", "name", "isDefault", "minLength")
        VALUES (1, 'Default', 1, 8);
      INSERT INTO "NeverSaveUrls" ("id", "url") VALUES (3, 'https://never.example');
      INSERT INTO "Settings" ("name", "value") VALUES ('cardView', 'false'), ('data_loaded', 'true');
    )sql"))
        << db->lastError().message;
  }

  RecordingLog log;
  KvDB store(dir.path(), log);

  Secrets portal;
  portal.secretId = 11;
  portal.secret_name = "Ärzte Portal";
  portal.secret_urls = R"({"urls":["https://Portal.Example"]})";
  portal.tags = "Health";
  portal.is_favorite = true;
  portal.sharing_level = 3;
  portal.secretData = "data";
  portal.creation_time = 1700000000000;
  // bank sets only id and name, so its NULL text columns and 0 numbers must read back as the
  // record's default values.
  Secrets bank;
  bank.secretId = 12;
  bank.secret_name = "bank";
  FolderSecrets wiki;
  wiki.secretId = 21;
  wiki.secret_name = "Wiki";
  wiki.secret_description = "Team-Seite";
  EXPECT_EQ(store.fetchRecords<Secrets>(), (std::vector{portal, bank}));
  EXPECT_EQ(store.fetchRecords<FolderSecrets>(), std::vector{wiki});
  EXPECT_EQ(store.fetchRecords<Folders>(),
            (std::vector<Folders>{{.id = 1, .name = "finance", .parent_id = 0, .secrets_count = 2},
                                  {.id = 2, .name = "Finance team", .parent_id = 1}}));
  const SecretTypes type{.id = "12",
                         .name = "Web Account",
                         .status = true,
                         .fields = util::Json::parse(R"([{"name":"username"}])")};
  EXPECT_EQ(store.fetchRecords<SecretTypes>(), std::vector{type});
  const PasswordPolicies policy{.id = 1, .name = "Default", .isDefault = true, .minLength = 8};
  EXPECT_EQ(store.fetchRecords<PasswordPolicies>(), std::vector{policy});
  const NeverSaveUrls never{.id = 3, .url = "https://never.example"};
  EXPECT_EQ(store.fetchRecords<NeverSaveUrls>(), std::vector{never});
  EXPECT_EQ(store.getSetting("cardView"), "false");
  EXPECT_EQ(store.getSetting("data_loaded"), "true");

  // The records written before the upgrade are found by the folded columns it filled.
  EXPECT_EQ(
      store.countRecords(Entity::Secrets, Predicate::containsIgnoringCase("secret_name", "ÄRZTE")),
      1);
  EXPECT_EQ(store.countRecords(Entity::Secrets,
                               Predicate::containsIgnoringCase("secret_urls", "portal.example")),
            1);
  EXPECT_EQ(store.countRecords(Entity::FolderSecrets,
                               Predicate::containsIgnoringCase("secret_description", "SEITE")),
            1);
  // Both 'finance' and 'Finance team' contain the folded query, hence 2.
  EXPECT_EQ(store.countRecords(Entity::Folders, Predicate::containsIgnoringCase("name", "FINANCE")),
            2);
  EXPECT_EQ(
      store.countRecords(Entity::SecretTypes, Predicate::equalsIgnoringCase("name", "web account")),
      1);
  ASSERT_TRUE(store.setSetting("cardView", "true"));
  // Still 2 after writing cardView, which already existed: setSetting replaced its row instead of
  // adding one.
  EXPECT_EQ(store.countRecords(Entity::Settings), 2);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Update successful"});

  // A separate connection reads kCurrentVersion, so the upgrade was committed to the file itself.
  auto reopened = Database::open(dir.path() / "KvModel.sqlite");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(Schema::versionOf(*reopened), Schema::kCurrentVersion);
}

TEST(SchemaTest, replacesAnUnusableFileWithAFreshStoreAndKeepsTheOldOneAside) {
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto makeDatabase = [](const std::filesystem::path& path, std::string_view sql) {
    auto db = Database::open(path);
    ASSERT_TRUE(db) << db.error().message;
    ASSERT_TRUE(db->execute(sql));
  };
  // Each case makes a file the store cannot use for a different reason: bytes that are not a
  // database, all-zero bytes, a user_version of 99 beyond kCurrentVersion, and a current version
  // with no entity tables, so verify reports no such table.
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"text", [&](const auto& p) { write(p, std::string(5000, 'x') + "not a database\n"); }},
      {"zeroed header", [&](const auto& p) { write(p, std::string(8192, '\0')); }},
      {"newer version",
       [&](const auto& p) { makeDatabase(p, "CREATE TABLE t (x); PRAGMA user_version = 99"); }},
      {"current version without tables",
       [&](const auto& p) {
         makeDatabase(p, "CREATE TABLE t (x); PRAGMA user_version = " +
                             std::to_string(Schema::kCurrentVersion));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "KvModel.sqlite";
    // The file exists before KvDB opens the directory, so the store meets it on its first open.
    c.make(path);
    const std::string original = readFile(path);
    RecordingLog log;
    int stops = 0;
    KvDB store(dir.path(), log, {.stop_process = [&] { ++stops; }});

    // The fresh store starts empty and takes writes at once.
    EXPECT_EQ(store.getSetting("cardView"), std::nullopt);
    ASSERT_TRUE(store.setSetting("cardView", "true"));
    EXPECT_EQ(store.getSetting("cardView"), "true");

    // Every case here is recovered by moving the file aside, so the stop hook must never run.
    EXPECT_EQ(stops, 0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_TRUE(log.lines.front().starts_with("Unresolved error ")) << log.lines.front();
    const auto aside = movedAside(dir.path());
    ASSERT_EQ(aside.size(), 1U);
    // Opening and checking the unusable file must not have written to it.
    EXPECT_TRUE(readFile(aside.front()) == original) << "the file moved aside was changed";
  }
}

// The file passes every check at open. The damage is found only when an operation reads the
// Secrets table, so the failing operation must be reported and the next one must already run on a
// fresh file.
TEST(SchemaTest, corruptionFoundByAnOperationIsReplacedBeforeTheNext) {
  TempDir dir;
  {
    RecordingLog log;
    KvDB store(dir.path(), log);
    Secrets s;
    s.secretId = 1;
    s.secret_name = "a";
    ASSERT_TRUE(store.insertRecord(s));
  }
  {
    // Page 2 is the root of the first table made, Secrets; 0xFF is no valid page type. The
    // page size is the big-endian number at offset 16 of the header.
    std::fstream file(dir.path() / "KvModel.sqlite",
                      std::ios::in | std::ios::out | std::ios::binary);
    // If the read fails, size stays {0, 0}, giving a page size of 0 that the ASSERT_GE below
    // rejects.
    unsigned char size[2] = {};
    file.seekg(16);
    file.read(reinterpret_cast<char*>(size), 2);
    // Big-endian example: bytes 0x10 0x00 give 16 * 256 + 0 = 4096.
    const std::size_t page_size = size[0] * 256U + size[1];
    ASSERT_GE(page_size, 512U);
    // Pages are numbered from 1, so page 2 starts one page size into the file. Overwriting it
    // whole leaves the header on page 1 intact.
    file.seekp(static_cast<std::streamoff>(page_size));
    file << std::string(page_size, '\xFF');
  }
  RecordingLog log;
  int stops = 0;
  KvDB store(dir.path(), log, {.stop_process = [&] { ++stops; }});

  // The operation that meets the damage fails, returns no vector and logs.
  EXPECT_FALSE(store.fetchRecords<Secrets>());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_TRUE(log.lines.front().starts_with("Unresolved error ")) << log.lines.front();

  // The next call already reads the fresh, empty store.
  EXPECT_EQ(store.fetchRecords<Secrets>(), std::vector<Secrets>{});
  ASSERT_TRUE(store.setSetting("data_loaded", "true"));
  EXPECT_EQ(movedAside(dir.path()).size(), 1U);
  EXPECT_EQ(stops, 0);
}

// SQLite reads a double-quoted name that is no column as a text literal, so a table that lost
// a column must be caught by its column list, not by a query that names the column.
TEST(SchemaTest, aTableThatLacksAColumnIsAnUnusableStore) {
  // Secrets.secret_name and Settings.value are plain columns, and Folders.folded_name is a shadow
  // column added by step 2; verify must catch each one.
  const struct {
    std::string table;
    std::string column;
  } cases[] = {{"Secrets", "secret_name"}, {"Settings", "value"}, {"Folders", "folded_name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + "." + c.column);
    TempDir dir;
    {
      RecordingLog log;
      KvDB store(dir.path(), log);
      // One insert makes the store create the file at the current version before a column is
      // removed.
      ASSERT_TRUE(store.insertRecord(Secrets{}));
    }
    {
      auto db = Database::open(dir.path() / "KvModel.sqlite");
      ASSERT_TRUE(db);
      // An index on the column would keep it from being dropped.
      ASSERT_TRUE(db->execute("DROP INDEX IF EXISTS \"" + c.table + "_by_" + c.column +
                              "\"; ALTER TABLE \"" + c.table + "\" DROP COLUMN \"" + c.column +
                              "\""))
          << db->lastError().message;
    }
    RecordingLog log;
    int stops = 0;
    KvDB store(dir.path(), log, {.stop_process = [&] { ++stops; }});

    // Unlike page damage, the missing column is found at open. The first fetch therefore already
    // returns an empty list, not a failure.
    EXPECT_EQ(store.fetchRecords<Secrets>(), std::vector<Secrets>{});
    Secrets github;
    github.secretId = 2001;
    github.secret_name = "GitHub";
    ASSERT_TRUE(store.insertRecord(github));
    EXPECT_EQ(store.fetchRecords<Secrets>(), std::vector{github});
    ASSERT_TRUE(store.setSetting("cardView", "false"));
    EXPECT_EQ(store.getSetting("cardView"), "false");

    EXPECT_EQ(stops, 0);
    ASSERT_FALSE(log.lines.empty());
    // The logged text is the verify message after the prefix, e.g. Unresolved error store table
    // Settings is not as expected: no column value.
    EXPECT_TRUE(log.lines.front().starts_with("Unresolved error store table " + c.table))
        << log.lines.front();
    EXPECT_EQ(movedAside(dir.path()).size(), 1U);
  }
}

// The vault load writes through a connection of its own. When one connection finds the file
// damaged, the file is moved aside once, and every connection goes on with the fresh one.
TEST(SchemaTest, aDamagedFileIsMovedAsideOnceAndEveryConnectionTurnsToTheFreshOne) {
  TempDir dir;
  RecordingLog main_log;
  RecordingLog worker_log;
  int stops = 0;
  // main and worker are two KvDB instances on one directory, so each has its own connection to the
  // same file.
  KvDB main(dir.path(), main_log, {.stop_process = [&] { ++stops; }});
  KvDB worker(dir.path(), worker_log,
              {.stop_process = [&] { ++stops; }, .checkpoint_on_commit = false});
  std::vector<Secrets> vault;
  for (int id = 1; id <= 44; ++id) {
    Secrets s;
    s.secretId = id;
    s.secret_name = "secret " + std::to_string(id);
    vault.push_back(s);
  }
  ASSERT_TRUE(worker.replaceRecords(vault));
  // main sees the worker's commit through its own connection.
  ASSERT_EQ(main.countRecords(Entity::Secrets), 44);
  worker.saveAction();
  {
    // Another write starts the log afresh, so that every connection reads the Secrets table's
    // root page (page 2) from the main file again.
    auto other = Database::open(dir.path() / "KvModel.sqlite");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute("INSERT INTO \"Settings\" (\"name\", \"value\") VALUES ('a', 'b')"));
    std::fstream file(dir.path() / "KvModel.sqlite",
                      std::ios::in | std::ios::out | std::ios::binary);
    unsigned char size[2] = {};
    file.seekg(16);
    file.read(reinterpret_cast<char*>(size), 2);
    const std::size_t page_size = size[0] * 256U + size[1];
    ASSERT_GE(page_size, 512U);
    file.seekp(static_cast<std::streamoff>(page_size));
    file << std::string(page_size, '\xFF');
  }

  // main meets the damage first. The call fails, the file goes aside, and main's next call reads
  // the fresh store.
  EXPECT_FALSE(main.fetchRecords<Secrets>());
  EXPECT_EQ(main.countRecords(Entity::Secrets), 0);  // the fresh store

  // The next load fills the store that the main connection reads.
  EXPECT_TRUE(worker.replaceRecords(vault));
  EXPECT_EQ(main.countRecords(Entity::Secrets), 44);
  EXPECT_TRUE(worker.setSetting("data_loaded", "true"));
  EXPECT_EQ(main.getSetting("data_loaded"), "true");
  // One copy aside, although two connections had the damaged file open.
  EXPECT_EQ(movedAside(dir.path()).size(), 1U);
  EXPECT_EQ(stops, 0);
}

// A regular file named data stands where the store directory should be, so no database file can be
// created under it.
TEST(SchemaTest, stopsWhenNoStoreCanBeMadeAndOperationsFailMeanwhile) {
  TempDir dir;
  std::ofstream(dir.path() / "data") << "a file where the directory should be";
  RecordingLog log;
  int stops = 0;
  KvDB store(dir.path() / "data", log, {.stop_process = [&] { ++stops; }});

  // stop_process does not end the process here, so each operation must fail on its own terms: no
  // vector, a count of 0, false, nullopt.
  EXPECT_FALSE(store.fetchRecords<Secrets>());
  EXPECT_EQ(store.countRecords(Entity::Secrets), 0);
  EXPECT_FALSE(store.setSetting("cardView", "true"));
  EXPECT_EQ(store.getSetting("cardView"), std::nullopt);

  // The test asks only for at least one stop request, not an exact number.
  EXPECT_GE(stops, 1);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_TRUE(log.lines.front().starts_with("Unresolved error ")) << log.lines.front();
}

TEST(SchemaDeathTest, endsTheProcessByDefaultWhenNoStoreCanBeMade) {
  TempDir dir;
  std::ofstream(dir.path() / "data") << "a file where the directory should be";
  // Without a stop_process hook the store must end the process with EXIT_FAILURE, and EXPECT_EXIT
  // matches the text on stderr. If construction and the call returned, std::_Exit(0) would exit
  // with 0 and fail the match.
  EXPECT_EXIT(
      {
        platform::StderrLog log;
        KvDB store(dir.path() / "data", log);
        store.countRecords(Entity::Settings);
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Unresolved error ");
}

}  // namespace
}  // namespace store
