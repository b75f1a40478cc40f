#include "extension/sharing/server_sharing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "support/fake_browser.h"
#include "support/signed_in_api_fixture.h"

namespace extension {
namespace {

// The entry of `list` whose `key` is `id`: one user or group of the organisation with its
// share of the secret.
util::Json entryOf(const util::Json& list, const std::string& key, const std::string& id) {
  for (const auto& entry : list) {
    if (entry.value(key, "") == id) {
      return entry;
    }
  }
  return {};
}

// Sharing against keyrona-devserver: the user owns GitHub (2001), shared with user 1003 and
// group 3001, and may only view Slack (2028), which was shared to them.
class ServerSharingTest : public testing_support::SignedInApiFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    sharing_.emplace(*api_);
  }

  // Runs `operation` for page p1, waits for `replies` replies; then the one message the page got.
  util::Json answerTo(const std::function<void(const Requester&)>& operation, int replies) {
    browser_.dispatches.clear();
    operation(Requester::forPage(browser_.page("p1", "t1")));
    replies_ += replies;
    runUntilReplies(replies_);
    EXPECT_EQ(browser_.dispatches.size(), 1U);
    if (browser_.dispatches.empty()) {
      return {};
    }
    const auto& d = browser_.dispatches.back();
    return {{"name", d.name}, {"payload", d.user_info.value_or(util::Json())}};
  }

  util::Json details(const std::string& secret_id) {
    return answerTo([&](const Requester& r) { sharing_->getShareSecretData(r, secret_id); }, 2);
  }

  testing_support::FakeBrowser browser_;
  std::optional<ServerSharing> sharing_;
  int replies_ = 0;
};

TEST_F(ServerSharingTest, theTwoListsAreJoinedAndTheUserListDecides) {
  const util::Json both = details("2001");
  EXPECT_EQ(both["name"], "showSharingDetails");
  EXPECT_EQ(entryOf(both["payload"]["usersData"]["users"], "userid", "1003")["sharinglevel"], 2);
  EXPECT_EQ(entryOf(both["payload"]["userGropusData"]["usergroups"], "usergroupid",
                    "3001")["sharinglevel"],
            1);

  admin_->addFault("share_groups_read=http500/1");
  const util::Json users_only = details("2001");
  EXPECT_EQ(users_only["name"], "showSharingDetails");
  EXPECT_TRUE(users_only["payload"].contains("usersData"));
  EXPECT_FALSE(users_only["payload"].contains("userGropusData"));

  // Refused with the server's message, although the group list came.
  admin_->addFault("share_users_read=http500/1");
  const util::Json refused = details("2001");
  EXPECT_EQ(refused["name"], "error");
  EXPECT_EQ(refused["payload"], (util::Json{{"info", "Internal server error"}}));

  // A reply that is no envelope has no message to pass on; the page still learns of the failure.
  admin_->addFault("share_users_read=not-json/1");
  EXPECT_EQ(details("2001"), (util::Json{{"name", "error"}, {"payload", util::Json::object()}}));
}

TEST_F(ServerSharingTest, aChangeSendsThePagesTextUnchangedAndReportsTheServersVerdict) {
  const std::string users = R"({"users": [{"userid": "1003", "sharinglevel": 0}]})";
  const std::string groups = R"({"usergroups":[{"usergroupid":"3001","sharinglevel":2}]})";
  using R = const Requester&;
  const struct {
    std::string what;
    std::function<void(R)> operation;
    bool status;
  } cases[] = {
      {"users of an owned secret", [&](R r) { sharing_->sharePasswords(r, "2001", users); }, true},
      {"groups of an owned secret", [&](R r) { sharing_->sharePasswordsUG(r, "2001", groups); },
       true},
      {"users of a secret only viewed", [&](R r) { sharing_->sharePasswords(r, "2028", users); },
       false},
      {"groups of no secret", [&](R r) { sharing_->sharePasswordsUG(r, "9999", groups); }, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answerTo(c.operation, 1),
              (util::Json{{"name", "sharingStatus"}, {"payload", {{"status", c.status}}}}))
        << c.what;
  }
  EXPECT_EQ(admin_->requestsTo("share_users_change")[0]["form"]["INPUT_DATA"], users);
  EXPECT_EQ(admin_->requestsTo("share_groups_change")[0]["form"]["INPUT_DATA"], groups);

  // The change is kept: the user share is gone, the group now modifies.
  const util::Json after = details("2001");
  EXPECT_EQ(entryOf(after["payload"]["usersData"]["users"], "userid", "1003")["isshared"], false);
  EXPECT_EQ(entryOf(after["payload"]["userGropusData"]["usergroups"], "usergroupid",
                    "3001")["sharinglevel"],
            2);
}

}  // namespace
}  // namespace extension
