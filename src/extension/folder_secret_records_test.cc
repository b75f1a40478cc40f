/*
 * Checks folderSecretFromServer one key at a time through rowFromRecord, so each expectation is
 * the stored column value rather than the record field, and checks which entries are rejected
 * outright.
 */
#include "extension/folder_secret_records.h"

#include <gtest/gtest.h>

#include <string>

#include "store/kv_db.h"

namespace extension {
namespace {

// One server value → the attribute it becomes; every row starts from an entry that has only
// "secretid": "1".
TEST(FolderSecretRecordsTest, mapsEachFolderViewKeyToItsAttribute) {
  // expected is the column value: std::monostate where an optional attribute stays unset, and 0 or
  // false where a plain attribute keeps its default.
  struct Case {
    std::string_view entry;  // members added to {"secretid": "1"}
    std::string_view attribute;
    store::Value expected;
  };
  // Most keys get a value of the right kind and, where it matters, one of a wrong kind or range;
  // "sharinglevel": 40000 overflows std::int16_t and 2.5 is not an integer, so both leave 0.
  const Case cases[] = {
      {R"("secretname": "Mail")", "secret_name", "Mail"},
      {R"("secretname": 5)", "secret_name", std::monostate{}},
      {R"("accounttype": "12")", "secret_type_id", std::int64_t{12}},
      {R"("accounttype": "12a")", "secret_type_id", std::int64_t{0}},
      {R"("accounttype": 12)", "secret_type_id", std::int64_t{0}},
      {R"("isshared": "YES")", "is_shared", true},
      {R"("isshared": "yes")", "is_shared", false},
      {R"("isshared": true)", "is_shared", false},
      {R"("issharedtousers": true)", "is_shared_to_users", true},
      {R"("issharedtousers": "true")", "is_shared_to_users", false},
      {R"("notes": "n")", "secureNote", "n"},
      {R"("logo": "l.png")", "secret_logo", "l.png"},
      {R"("isfavourites": true)", "is_favorite", true},
      {R"("customcolumn": "c")", "custom_column", "c"},
      {R"("sharinglevel": 3)", "sharing_level", std::int64_t{3}},
      {R"("sharinglevel": 40000)", "sharing_level", std::int64_t{0}},
      {R"("sharinglevel": 2.5)", "sharing_level", std::int64_t{0}},
      {R"("policyid": "-7")", "policyId", std::int64_t{-7}},
      {R"("userid": "99")", "owner_id", std::int64_t{99}},
      {R"("sharingtype": "SHARED_TO_ME")", "sharing_direction", "SHARED_TO_ME"},
      {R"("autologon": true)", "autologin", true},
      {R"("autosubmit": true)", "autosubmit", true},
      {R"("secretmultipleurl": ["a","b"])", "secret_urls", R"({"urls":["a","b"]})"},
      {R"("secretmultipleurl": [])", "secret_urls", R"({"urls":[]})"},
      {R"("secretmultipleurl": ["a",1])", "secret_urls", std::monostate{}},
      {R"("accesssctrlconfigured": "true")", "accesss_ctrl_configured", true},
      {R"("accesssctrlconfigured": "TRUE")", "accesss_ctrl_configured", false},
      {R"("requeststatus": 2)", "request_status", std::int64_t{2}},
      {R"("displayaccctrlicon": true)", "display_acc_ctrl_icon", true},
      {R"("accessrequestid": "8")", "access_request_id", std::int64_t{8}},
      {R"("files": "[]")", "files", "[]"},
      {R"("creationtime": 1700000000000)", "creation_time", std::int64_t{1700000000000}},
      {R"("description": "d", "tags": "t")", "secret_description", "d"},
  };
  const auto& schema = store::schemaOf(store::Entity::FolderSecrets);
  for (const auto& c : cases) {
    // The case text has no braces, so it is spliced after the id, giving for example {"secretid":
    // "1", "secretname": "Mail"}.
    const auto entry = util::parseJson(R"({"secretid": "1", )" + std::string(c.entry) + "}");
    ASSERT_TRUE(entry) << c.entry;
    const auto record = folderSecretFromServer(*entry);
    ASSERT_TRUE(record) << c.entry;
    // Every row also checks that the required id survived alongside the extra key.
    EXPECT_EQ(record->secretId, 1);
    const store::Row row = store::rowFromRecord(*record);
    // The column is found by attribute name in the FolderSecrets schema, so the row is compared by
    // name, not by field order.
    EXPECT_EQ(row.at(schema.indexOf(c.attribute).value()), c.expected) << c.entry;
  }
}

// Covers a missing id, id text that does not parse, an id given as a JSON number, and an entry
// that is not an object.
TEST(FolderSecretRecordsTest, anEntryWithoutADecimalIdIsSkipped) {
  for (const std::string_view entry :
       {R"({"secretname": "x"})", R"({"secretid": "12x"})", R"({"secretid": 12})", R"("x")"}) {
    EXPECT_EQ(folderSecretFromServer(util::parseJson(entry).value()), std::nullopt) << entry;
  }
}

}  // namespace
}  // namespace extension
