/*
 * Runs StoreReferenceData against a real KvDB in a temporary directory and a fake browser, then
 * compares every message the page received, in order, as one line of name and compact payload.
 */
#include "extension/lists/store_reference_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/kv_db.h"
#include "store/reference_query.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

store::Folders folder(std::int64_t id, std::string name, std::int64_t parent) {
  store::Folders f;
  f.id = id;
  f.name = std::move(name);
  f.parent_id = parent;
  return f;
}

class StoreReferenceDataTest : public ::testing::Test {
 protected:
  // Each call makes a requester for the same fake page, so all messages land in one dispatch list.
  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }

  // Each message the page got, as "name payload" (payload "-" when there is none).
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& d : browser_.dispatches) {
      lines.push_back(d.name + " " + (d.user_info ? util::dumpCompact(*d.user_info) : "-"));
    }
    return lines;
  }

  // Declaration order matters: db_ is built from dir_ and log_, query_ from db_, and reference_
  // from query_, and members are initialised in this order.
  testing_support::TempDir dir_;
  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  store::KvDB db_{dir_.path(), log_};
  store::ReferenceQuery query_{db_, log_};
  StoreReferenceData reference_{query_};
};

TEST_F(StoreReferenceDataTest, answersTheFolderBrowserAndItsSearch) {
  // Both calls run before any folder is stored, giving the bare child message and a search payload
  // without folders.
  reference_.sendChildFolders(page(), "0", 0);
  reference_.sendFolderSearch(page(), "fin");

  ASSERT_TRUE(db_.replaceRecords(std::vector<store::Folders>{
      folder(1, "Finance", 0), folder(2, "Payroll", 1), folder(3, "finance team", 0)}));
  ASSERT_TRUE(db_.setSetting("folders_loaded", "true"));
  reference_.sendChildFolders(page(), "1", 24);
  reference_.sendChildFolders(page(), "2", 0);
  // Upper-case "FIN" still matches "Finance" and "finance team", so the search ignores case.
  reference_.sendFolderSearch(page(), "FIN");

  EXPECT_EQ(sent(),
            (std::vector<std::string>{
                "populateFoldersData -",
                R"(populateFoldersData {"padding":0,"queriedFor":"0"})",
                R"(populateFoldersData {"folders":[{"name":"Payroll","id":"2","childCount":0,)"
                R"("sharingLevel":0}],"queriedFor":"1","padding":24})",
                "populateFoldersData -",
                R"(populateFoldersData {"folders":[{"name":"Finance","id":"1","childCount":0},)"
                R"({"name":"finance team","id":"3","childCount":0}],"padding":0,"queriedFor":"0"})",
            }));
}

TEST_F(StoreReferenceDataTest, answersPoliciesOnlyWhenThereAreSomeAndAlwaysTheAddForm) {
  // Before the policy is inserted the policy request sends nothing, which is why three lines are
  // expected from four calls, and the first add form is an empty object.
  reference_.sendPasswordPolicies(page());
  reference_.sendAddFormData(page());
  ASSERT_TRUE(db_.insertRecord(store::PasswordPolicies{.id = 4, .name = "Default"}));
  // This setting reappears under the key allow_multipleUrl at the end of the second add form.
  ASSERT_TRUE(db_.setSetting("ALLOW_MULTIPLE_URL", "Enabled"));
  reference_.sendPasswordPolicies(page());
  reference_.sendAddFormData(page());

  const auto lines = sent();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "addFormData {}");
  EXPECT_TRUE(lines[1].starts_with(R"(showPasswordGenerator {"policies":[{"id":"4",)")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with(R"(addFormData {"policies":[{"id":"4",)")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(R"(,"allow_multipleUrl":"Enabled"})")) << lines[2];
}

}  // namespace
}  // namespace extension
