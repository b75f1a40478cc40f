/*
 * Keeps the store's SQLite file at a schema version this program knows. The version lives in the
 * file's user_version. kSteps holds one SQL script per step, and upgrade applies them in order,
 * each step together with its version bump in one transaction, until the file reaches the target.
 * checkUsable only reads: it rejects versions outside 0..kCurrentVersion and, for a file already
 * at the current version, has verify compare each entity's table columns with the declared
 * attributes and their folded shadow columns. Each rejection of the file itself comes back as a
 * DbError with unusable_file set.
 */
#include "store/schema.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/entity.h"
#include "store/predicate.h"
#include "store/transaction.h"

namespace store {

namespace {

// Version 1 as it was written; later versions change it only through their own steps.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE "Secrets" (
  "secretId" INTEGER NOT NULL DEFAULT 0,
  "secret_name" TEXT,
  "secret_type_id" INTEGER NOT NULL DEFAULT 0,
  "secretData" TEXT,
  "is_shared" INTEGER NOT NULL DEFAULT 0,
  "is_shared_to_users" INTEGER NOT NULL DEFAULT 0,
  "classification" TEXT,
  "secureNote" TEXT,
  "secret_description" TEXT,
  "secret_logo" TEXT,
  "is_favorite" INTEGER NOT NULL DEFAULT 0,
  "custom_column" TEXT,
  "secret_url" TEXT,
  "secret_urls" TEXT,
  "tags" TEXT,
  "sharing_level" INTEGER NOT NULL DEFAULT 0,
  "policyId" INTEGER NOT NULL DEFAULT 0,
  "owner_id" INTEGER NOT NULL DEFAULT 0,
  "sharing_direction" TEXT,
  "autologin" INTEGER NOT NULL DEFAULT 0,
  "autosubmit" INTEGER NOT NULL DEFAULT 0,
  "accesss_ctrl_configured" INTEGER NOT NULL DEFAULT 0,
  "request_status" INTEGER NOT NULL DEFAULT 0,
  "display_acc_ctrl_icon" INTEGER NOT NULL DEFAULT 0,
  "access_request_id" INTEGER NOT NULL DEFAULT 0,
  "files" TEXT,
  "creation_time" INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE "FolderSecrets" (
  "secretId" INTEGER NOT NULL DEFAULT 0,
  "secret_name" TEXT,
  "secret_type_id" INTEGER NOT NULL DEFAULT 0,
  "secretData" TEXT,
  "is_shared" INTEGER NOT NULL DEFAULT 0,
  "is_shared_to_users" INTEGER NOT NULL DEFAULT 0,
  "classification" TEXT,
  "secureNote" TEXT,
  "secret_description" TEXT,
  "secret_logo" TEXT,
  "is_favorite" INTEGER NOT NULL DEFAULT 0,
  "custom_column" TEXT,
  "secret_url" TEXT,
  "secret_urls" TEXT,
  "tags" TEXT,
  "sharing_level" INTEGER NOT NULL DEFAULT 0,
  "policyId" INTEGER NOT NULL DEFAULT 0,
  "owner_id" INTEGER NOT NULL DEFAULT 0,
  "sharing_direction" TEXT,
  "autologin" INTEGER NOT NULL DEFAULT 0,
  "autosubmit" INTEGER NOT NULL DEFAULT 0,
  "accesss_ctrl_configured" INTEGER NOT NULL DEFAULT 0,
  "request_status" INTEGER NOT NULL DEFAULT 0,
  "display_acc_ctrl_icon" INTEGER NOT NULL DEFAULT 0,
  "access_request_id" INTEGER NOT NULL DEFAULT 0,
  "files" TEXT,
  "creation_time" INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE "Folders" (
  "id" INTEGER NOT NULL DEFAULT 0,
  "name" TEXT,
  "path" TEXT,
  "parent_id" INTEGER NOT NULL DEFAULT 0,
  "chamber_description" TEXT,
  "isShared" INTEGER NOT NULL DEFAULT 0,
  "notSharable" INTEGER NOT NULL DEFAULT 0,
  "secrets_count" INTEGER NOT NULL DEFAULT 0,
  "sharing_type" TEXT,
  "sharingLevel" INTEGER NOT NULL DEFAULT 0,
  "user_id" INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE "SecretTypes" (
  "id" TEXT,
  "name" TEXT,
  "status" INTEGER NOT NULL DEFAULT 0,
  "fields" TEXT
);
CREATE TABLE "PasswordPolicies" (
  "id" INTEGER NOT NULL DEFAULT 0,
  "name" TEXT,
  "isDefault" INTEGER NOT NULL DEFAULT 0,
  "minLength" INTEGER NOT NULL DEFAULT 0,
  "maxLength" INTEGER NOT NULL DEFAULT 0,
  "noOfSpecialChars" INTEGER NOT NULL DEFAULT 0,
  "beginWithLetter" INTEGER NOT NULL DEFAULT 0,
  "reqMixedCase" INTEGER NOT NULL DEFAULT 0,
  "reqNumerals" INTEGER NOT NULL DEFAULT 0,
  "reqSpecialChars" INTEGER NOT NULL DEFAULT 0,
  "notRequiredChars" TEXT
);
CREATE TABLE "NeverSaveUrls" (
  "id" INTEGER NOT NULL DEFAULT 0,
  "url" TEXT
);
CREATE TABLE "Settings" (
  "name" TEXT,
  "value" TEXT
);
)sql";

// Step from version 1 to 2. It adds a folded_ shadow column for each case-insensitive text column
// and fills it from the rows already stored by applying the fold SQL function to the original
// text. It then indexes that column and the key columns. A row stored under version 1 as 'Ärzte
// Portal' can then be found by a case-insensitive search for 'ÄRZTE'. The UPDATEs can only run on
// a connection that provides a SQL function of that name.
constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE "Secrets" ADD COLUMN "folded_secret_name" TEXT;
ALTER TABLE "Secrets" ADD COLUMN "folded_secret_description" TEXT;
ALTER TABLE "Secrets" ADD COLUMN "folded_secret_urls" TEXT;
ALTER TABLE "Secrets" ADD COLUMN "folded_tags" TEXT;
UPDATE "Secrets" SET
  "folded_secret_name" = keyrona_fold("secret_name"),
  "folded_secret_description" = keyrona_fold("secret_description"),
  "folded_secret_urls" = keyrona_fold("secret_urls"),
  "folded_tags" = keyrona_fold("tags");
CREATE INDEX "Secrets_by_folded_secret_name" ON "Secrets" ("folded_secret_name");
CREATE INDEX "Secrets_by_secretId" ON "Secrets" ("secretId");

ALTER TABLE "FolderSecrets" ADD COLUMN "folded_secret_name" TEXT;
ALTER TABLE "FolderSecrets" ADD COLUMN "folded_secret_description" TEXT;
ALTER TABLE "FolderSecrets" ADD COLUMN "folded_secret_urls" TEXT;
ALTER TABLE "FolderSecrets" ADD COLUMN "folded_tags" TEXT;
UPDATE "FolderSecrets" SET
  "folded_secret_name" = keyrona_fold("secret_name"),
  "folded_secret_description" = keyrona_fold("secret_description"),
  "folded_secret_urls" = keyrona_fold("secret_urls"),
  "folded_tags" = keyrona_fold("tags");
CREATE INDEX "FolderSecrets_by_folded_secret_name" ON "FolderSecrets" ("folded_secret_name");
CREATE INDEX "FolderSecrets_by_secretId" ON "FolderSecrets" ("secretId");

ALTER TABLE "Folders" ADD COLUMN "folded_name" TEXT;
UPDATE "Folders" SET "folded_name" = keyrona_fold("name");
CREATE INDEX "Folders_by_folded_name" ON "Folders" ("folded_name");
CREATE INDEX "Folders_by_parent_id" ON "Folders" ("parent_id");

ALTER TABLE "SecretTypes" ADD COLUMN "folded_name" TEXT;
UPDATE "SecretTypes" SET "folded_name" = keyrona_fold("name");
CREATE INDEX "SecretTypes_by_folded_name" ON "SecretTypes" ("folded_name");
CREATE INDEX "SecretTypes_by_id" ON "SecretTypes" ("id");

CREATE INDEX "NeverSaveUrls_by_url" ON "NeverSaveUrls" ("url");

ALTER TABLE "Settings" ADD COLUMN "folded_name" TEXT;
UPDATE "Settings" SET "folded_name" = keyrona_fold("name");
CREATE INDEX "Settings_by_name" ON "Settings" ("name");
CREATE INDEX "Settings_by_folded_name" ON "Settings" ("folded_name");
)sql";

// kSteps[n] takes the schema from version n to n + 1.
constexpr std::array<std::string_view, Schema::kCurrentVersion> kSteps = {kVersion1, kVersion2};

// Error for a stored version below 0 or above kCurrentVersion. Code 0 with unusable_file marks the
// file itself as unfit, not a failed SQLite call. For version 99 the message reads: store schema
// version 99 is not one this program knows (up to 2).
DbError unknownVersion(int version) {
  return DbError{.code = 0,
                 .message = "store schema version " + std::to_string(version) +
                            " is not one this program knows (up to " +
                            std::to_string(Schema::kCurrentVersion) + ")",
                 .unusable_file = true};
}

}  // namespace

std::optional<int> Schema::versionOf(Database& db) {
  auto statement = db.prepare("PRAGMA user_version");
  if (!statement || statement->step() != Statement::Step::row) {
    return std::nullopt;
  }
  return static_cast<int>(statement->columnInt(0));
}

// Applies one step per loop turn. An empty file (user_version 0) with target 2 runs kSteps[0] and
// sets 1, then runs kSteps[1] and sets 2, committing after each. The third turn reads 2 and
// returns true. A failure part way keeps the earlier committed steps, so a later call resumes from
// the version reached.
bool Schema::upgrade(Database& db, DbError& error, int target_version) {
  // A file that needs no step is not locked for writing: another program may be writing it
  // for a while (its vault load), and opening must not wait for that.
  if (const auto version = versionOf(db); version && *version == target_version) {
    return true;
  }
  for (;;) {
    // The version is read inside the transaction, so two processes opening the same new file do
    // not both run a step.
    auto transaction = Transaction::begin(db);
    if (!transaction) {
      error = db.lastError();
      return false;
    }
    const auto version = versionOf(db);
    if (!version) {
      error = db.lastError();
      return false;
    }
    // Checked before any write, so a newer file is left untouched. The lower bound also keeps the
    // kSteps index below from going negative.
    if (*version > kCurrentVersion || *version < 0) {
      error = unknownVersion(*version);
      return false;
    }
    if (*version >= target_version) {
      return true;  // the transaction only read; dropping it rolls nothing back
    }
    // kSteps has kCurrentVersion entries, so with target_version at most kCurrentVersion the index
    // *version lies in 0..kCurrentVersion-1. The new number is written in the same transaction as
    // the step's SQL, so a committed step always carries its version.
    const std::string set_version = "PRAGMA user_version = " + std::to_string(*version + 1);
    // Order matters: the step script first, then the version bump, then the commit. The first
    // failure skips the rest, reports its error and leaves the transaction uncommitted.
    if (!db.execute(kSteps[static_cast<std::size_t>(*version)]) || !db.execute(set_version) ||
        !transaction->commit()) {
      error = db.lastError();
      return false;
    }
  }
}

}  // namespace store

namespace store {

// An in-range version older than current is accepted without looking at tables, since those tables
// lack the later columns; only a current-version file goes through verify. An empty new file reads
// 0 and passes, a file at 99 fails here, and a file at 2 without a Settings table fails in verify.
bool Schema::checkUsable(Database& db, DbError& error) {
  const auto version = versionOf(db);
  if (!version) {
    error = db.lastError();
    return false;
  }
  if (*version > kCurrentVersion || *version < 0) {
    error = unknownVersion(*version);
    return false;
  }
  return *version < kCurrentVersion || verify(db, error);
}

bool Schema::verify(Database& db, DbError& error) {
  // By the table's column list: a query naming a column that is not there would read its
  // double-quoted name as a text literal and pass.
  for (const Entity entity : allEntities()) {
    const EntitySchema& schema = schemaOf(entity);
    auto statement = db.prepare("SELECT name FROM pragma_table_info(?)");
    if (!statement) {
      error = db.lastError();
      return false;
    }
    statement->bindText(1, schema.name());
    std::set<std::string, std::less<>> present;
    for (;;) {
      const auto step = statement->step();
      if (step == Statement::Step::done) {
        break;
      }
      // A step result other than row or done is a read failure, not a schema mismatch, so it takes
      // db.lastError() instead of an unusable-file error.
      if (step != Statement::Step::row) {
        error = db.lastError();
        return false;
      }
      present.insert(statement->columnText(0));
    }
    std::string missing;
    for (const Attribute& attribute : schema.attributes()) {
      for (const std::string& column :
           attribute.folding == Folding::shadowed
               ? std::vector<std::string>{attribute.name, attribute.foldedColumn()}
               : std::vector<std::string>{attribute.name}) {
        if (!present.contains(column)) {
          missing += (missing.empty() ? "" : ", ") + column;
        }
      }
    }
    // The first failing table ends the check. A Settings table without value gives: store table
    // Settings is not as expected: no column value.
    if (present.empty() || !missing.empty()) {
      error = DbError{.code = 0,
                      .message = "store table " + schema.name() + " is not as expected: " +
                                 (present.empty() ? "no such table" : "no column " + missing),
                      .unusable_file = true};
      return false;
    }
  }
  return true;
}

}  // namespace store
