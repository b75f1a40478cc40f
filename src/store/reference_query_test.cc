/*
 * Tests `ReferenceQuery` against a real `KvDB` in a temporary directory, with a recording log that
 * captures each console line. The fixture's `loadFolders` stores a five-folder tree and sets
 * folders_loaded. The tests compare compact JSON dumps, so they check key order and omitted keys
 * as well as values, along with sort order and the exact log lines. Several cases pass text that
 * is not a plain decimal or is full of SQL punctuation, and expect it to match nothing while the
 * stored rows stay intact.
 */
#include "store/reference_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

using testing_support::RecordingLog;
using testing_support::TempDir;

// sharingLevel is id % 4, so each folder's expected level can be worked out from its id: folder 5
// gives 1, folder 4 gives 0.
Folders folder(std::int64_t id, std::optional<std::string> name, std::int64_t parent,
               std::optional<std::string> path = std::nullopt) {
  Folders f;
  f.id = id;
  f.name = std::move(name);
  f.parent_id = parent;
  f.path = std::move(path);
  f.sharingLevel = static_cast<std::int16_t>(id % 4);
  return f;
}

std::string dump(const std::optional<util::Json>& json) {
  return json ? util::dumpCompact(*json) : "<none>";
}

class ReferenceQueryTest : public ::testing::Test {
 protected:
  // The folders are inserted out of id and name order, so any order the tests see comes from the
  // sort.
  void loadFolders() {
    // 0 is the root. Finance (1) holds Payroll (3); Projects (2) holds Finance team (4), which
    // holds Audit (5).
    ASSERT_TRUE(db_.replaceRecords(std::vector<Folders>{
        folder(2, "projects", 0, "/projects"),
        folder(1, "Finance", 0, "/Finance"),
        folder(3, "Payroll", 1),
        folder(4, "finance team", 2, "/projects/finance team"),
        folder(5, "Audit", 4, "/projects/finance team/Audit"),
    }));
    ASSERT_TRUE(db_.setSetting("folders_loaded", "true"));
  }

  // Members are built in declaration order: db_ needs dir_ and log_ to exist already, and query_
  // needs db_.
  TempDir dir_;
  RecordingLog log_;
  KvDB db_{dir_.path(), log_};
  ReferenceQuery query_{db_, log_};
};

// With folders_loaded absent, each of the three lists logs once, giving three identical lines.
TEST_F(ReferenceQueryTest, folderListsWaitForTheFoldersToBeLoaded) {
  ASSERT_TRUE(db_.insertRecord(folder(1, "Finance", 0)));
  EXPECT_EQ(query_.listChildFolders("0"), std::nullopt);
  EXPECT_EQ(query_.searchFolders("fin"), std::nullopt);
  EXPECT_EQ(query_.listFoldersForForm(), std::nullopt);
  EXPECT_EQ(log_.lines,
            std::vector<std::string>(3, "Folder_loaded not present before fetching folders"));
  EXPECT_EQ(query_.childFolderCount("0"), 1) << "the count does not wait";
}

TEST_F(ReferenceQueryTest, listsChildFoldersWithTheCountOfTheirOwnChildren) {
  loadFolders();
  // Finance holds Payroll and projects holds finance team, so each has a childCount of 1. Levels
  // are 1 % 4 = 1 and 2 % 4 = 2.
  EXPECT_EQ(dump(query_.listChildFolders("0")),
            R"([{"name":"Finance","id":"1","childCount":1,"sharingLevel":1,"path":"/Finance"},)"
            R"({"name":"projects","id":"2","childCount":1,"sharingLevel":2,"path":"/projects"}])");
  // Payroll has no path, so its entry has no "path" key.
  EXPECT_EQ(dump(query_.listChildFolders("1")),
            R"([{"name":"Payroll","id":"3","childCount":0,"sharingLevel":3}])");
  // Root 0 has Finance and projects (2); folder 5 has none. "x", "1 OR 1=1" and "" are not
  // decimals, so each counts 0.
  const std::pair<std::string, std::int64_t> counts[] = {
      {"0", 2}, {"1", 1}, {"2", 1}, {"4", 1}, {"5", 0}, {"x", 0}, {"1 OR 1=1", 0}, {"", 0}};
  for (const auto& [id, count] : counts) {
    EXPECT_EQ(query_.childFolderCount(id), count) << id;
  }
  EXPECT_EQ(query_.listChildFolders("5"), std::nullopt);
  // The whole text is bound as one value and names no parent. The final count shows all five
  // folders still stored.
  EXPECT_EQ(query_.listChildFolders("2'; DROP TABLE Folders; --"), std::nullopt);
  EXPECT_EQ(log_.lines.back(), "No Folders");
  EXPECT_EQ(db_.countRecords(Entity::Folders), 5);
}

TEST_F(ReferenceQueryTest, searchesFolderNamesIgnoringCaseWithoutCounts) {
  loadFolders();
  // Matches Finance and finance team but not projects, which lacks "finance". No child counts are
  // run.
  EXPECT_EQ(dump(query_.searchFolders("FINANCE")),
            R"([{"name":"Finance","id":"1","childCount":0},)"
            R"({"name":"finance team","id":"4","childCount":0}])");
  // "%" is a literal character under instr(), and no folder name contains it.
  EXPECT_EQ(query_.searchFolders("%"), std::nullopt);
  // Every folder, in name order ignoring case, with counts and levels but no paths.
  EXPECT_EQ(dump(query_.listFoldersForForm()),
            R"([{"name":"Audit","id":"5","childCount":0,"sharingLevel":1},)"
            R"({"name":"Finance","id":"1","childCount":1,"sharingLevel":1},)"
            R"({"name":"finance team","id":"4","childCount":1,"sharingLevel":0},)"
            R"({"name":"Payroll","id":"3","childCount":0,"sharingLevel":3},)"
            R"({"name":"projects","id":"2","childCount":1,"sharingLevel":2}])");
}

TEST_F(ReferenceQueryTest, secretTypesAndPolicies) {
  // On an empty store each query logs its own line, in call order.
  EXPECT_EQ(query_.listSecretTypes(), std::nullopt);
  EXPECT_EQ(query_.listPolicies(), std::nullopt);
  EXPECT_EQ(query_.secretTypeFields("1"), std::nullopt);
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"No secrettypes found in DB", "No policies",
                                      "Error getting secret type : No secretType found!"}));

  const auto fields = util::Json::parse(R"([{"name":"password","type":"password"}])");
  // The second type has no id and no fields, so both keys are left out. "Card" sorts before "web
  // account".
  ASSERT_TRUE(db_.replaceRecords(std::vector<SecretTypes>{
      {.id = "2", .name = "web account", .status = true, .fields = fields},
      {.id = std::nullopt, .name = "Card", .status = false, .fields = std::nullopt},
  }));
  ASSERT_TRUE(db_.replaceRecords(std::vector<PasswordPolicies>{
      {.id = 9,
       .name = "Strong",
       .isDefault = true,
       .minLength = 12,
       .maxLength = 64,
       .noOfSpecialChars = 2,
       .beginWithLetter = true,
       .reqMixedCase = true,
       .reqNumerals = true,
       .reqSpecialChars = true,
       .notRequiredChars = "<>"},
      {.id = 3},
  }));

  EXPECT_EQ(dump(query_.listSecretTypes()),
            R"([{"name":"Card","status":false},)"
            R"({"name":"web account","id":"2","status":true,)"
            R"("fields":[{"name":"password","type":"password"}]}])");
  EXPECT_EQ(query_.secretTypeFields("2"), fields);
  EXPECT_EQ(query_.secretTypeFields("2 OR 1"), std::nullopt);
  // Store order: 9, then 3. Policy 3 shows the defaults, including "" for notRequiredChars and no
  // "name" key.
  EXPECT_EQ(dump(query_.listPolicies()),
            R"([{"id":"9","beginWithLetter":true,"isDefault":true,"maxLength":64,)"
            R"("minLength":12,"name":"Strong","noOfSpecialChars":2,"notRequiredChars":"<>",)"
            R"("reqMixedCase":true,"reqNumerals":true,"reqSpecialChars":true},)"
            R"({"id":"3","beginWithLetter":false,"isDefault":false,"maxLength":0,"minLength":0,)"
            R"("noOfSpecialChars":0,"notRequiredChars":"","reqMixedCase":false,)"
            R"("reqNumerals":false,"reqSpecialChars":false}])");
}

TEST_F(ReferenceQueryTest, theAddFormLeavesOutWhatItsSourcesLack) {
  // With nothing stored, and no folders_loaded, every source gives nothing and the result is an
  // empty object.
  EXPECT_EQ(query_.buildAddFormData(), util::Json::object());

  loadFolders();
  ASSERT_TRUE(db_.insertRecord(SecretTypes{.id = "1", .name = "Web", .status = true}));
  ASSERT_TRUE(db_.insertRecord(PasswordPolicies{.id = 1, .name = "Default"}));
  // The value reaches "allow_multipleUrl" from the setting ALLOW_MULTIPLE_URL. The setting stored
  // under the name allow_multipleUrl is never read.
  for (const auto& [name, value] : {std::pair{"SHOW_USER_DEFINED_SECRETTYPE", "true"},
                                    {"policy_usage", "ENFORCE"},
                                    {"ALLOW_MULTIPLE_URL", "Enabled"},
                                    {"PERSONAL_SECRETS", "false"},
                                    {"allow_multipleUrl", "not the setting"}}) {
    ASSERT_TRUE(db_.setSetting(name, value));
  }
  const util::Json form = query_.buildAddFormData();
  std::vector<std::string> keys;
  for (const auto& [key, value] : form.items()) {
    keys.push_back(key);
  }
  // The keys come out in the order buildAddFormData inserts them.
  EXPECT_EQ(keys, (std::vector<std::string>{"secretTypes", "folders", "policies", "policy_usage",
                                            "allow_multipleUrl", "PERSONAL_SECRETS",
                                            "SHOW_USER_DEFINED_SECRETTYPE"}));
  EXPECT_EQ(form["allow_multipleUrl"], "Enabled");
  // The form lists all five folders, not only the root's children.
  EXPECT_EQ(form["folders"].size(), 5U);
  EXPECT_EQ(form["policy_usage"], "ENFORCE");
}

}  // namespace
}  // namespace store
