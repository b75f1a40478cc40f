/*
 * Runs ServerFavouritesAndAudit against a development server through a signed-in fixture, with a
 * real store and search index seeded with one favourite secret, GitHub, id 2001. The fixture's
 * admin handle lists the form bodies each endpoint received and can inject faults. runUntilReplies
 * waits until a given count of replies has arrived, so replies_ counts only the requests actually
 * sent. favourites reads the store's favourites search, which shows whether a change was mirrored
 * locally.
 */
#include "extension/operations/server_favourites_and_audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "store/kv_db.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "support/fake_browser.h"
#include "support/signed_in_api_fixture.h"

namespace extension {
namespace {

using Strings = std::vector<std::string>;

// Favourites and audit events against keyrona-devserver, over a real store that holds the
// seeded favourite GitHub (2001).
class ServerFavouritesAndAuditTest : public testing_support::SignedInApiFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(db_.setSetting("data_loaded", "true"));
    store::Secrets github;
    github.secretId = 2001;
    github.secret_name = "GitHub";
    github.is_favorite = true;
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::Secrets>{github}));
    // Built here rather than as a member initialiser because the API client exists only once
    // startSignedIn has run.
    operations_.emplace(
        ServerFavouritesAndAudit::Services{.api = *api_, .db = db_, .index = index_, .log = log_});
  }

  Strings favourites() {
    Strings names;
    if (const auto found = query_.searchSecrets(std::nullopt, "favorites", std::nullopt, 0)) {
      for (const auto& entry : found->at("secrets")) {
        names.push_back(entry.value("secretname", ""));
      }
    }
    return names;
  }

  Strings inputData(const std::string& endpoint) {
    Strings bodies;
    for (const auto& request : admin_->requestsTo(endpoint)) {
      bodies.push_back(request["form"].value("INPUT_DATA", "?"));
    }
    return bodies;
  }

  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }

  store::KvDB db_{temp_.path() / "data", log_};
  store::SecretSearchIndex index_{db_};
  store::SecretQuery query_{db_, &index_};
  testing_support::FakeBrowser browser_;
  std::optional<ServerFavouritesAndAudit> operations_;
  int replies_ = 0;
};

TEST_F(ServerFavouritesAndAuditTest, anAcceptedFavouriteChangeIsStoredAndARefusedOneIsNot) {
  ASSERT_EQ(favourites(), Strings{"GitHub"});

  // The fault makes the next FAVORITES reply a failure, so the flag stays set; the identical
  // second request succeeds and clears it.
  admin_->addFault("FAVORITES=failure/1");
  operations_->changeFavorites(page(), util::Json{{"id", "2001"}, {"favorite", false}});
  runUntilReplies(++replies_);
  EXPECT_EQ(favourites(), Strings{"GitHub"});

  operations_->changeFavorites(page(), util::Json{{"id", "2001"}, {"favorite", false}});
  runUntilReplies(++replies_);
  EXPECT_EQ(favourites(), Strings{});

  const Strings body = {R"({"favorites":[{"secretid":"2001","favorite":false}]})"};
  // Both requests reached the server with the same body, refused or not, and neither answered the
  // page.
  EXPECT_EQ(inputData("FAVORITES"), (Strings{body[0], body[0]}));
  EXPECT_TRUE(browser_.dispatches.empty());
}

TEST_F(ServerFavouritesAndAuditTest, requestsWithoutTheirKeysAreNotSent) {
  // Each payload lacks a key or has a key of the wrong JSON type, so none is sent and none adds to
  // replies_.
  for (const Payload& payload : {Payload(), Payload(util::Json{{"id", "2001"}}),
                                 Payload(util::Json{{"id", 2001}, {"favorite", true}}),
                                 Payload(util::Json{{"id", "2001"}, {"favorite", "true"}})}) {
    operations_->changeFavorites(page(), payload);
  }
  for (const Payload& payload :
       {Payload(), Payload(util::Json{{"id", "2001"}, {"type", true}}),
        Payload(util::Json{{"id", "2001"}, {"name", "GitHub"}, {"type", "true"}})}) {
    operations_->auditSecretAccess(page(), payload);
  }
  // One request that is sent, so that any sent before it has arrived too.
  operations_->changeFavorites(page(), util::Json{{"id", "123"}, {"favorite", true}});
  runUntilReplies(++replies_);

  EXPECT_EQ(inputData("FAVORITES"),
            Strings{R"({"favorites":[{"secretid":"123","favorite":true}]})"});
  // No audit reached the server either.
  EXPECT_EQ(inputData("M_AUDIT"), Strings{});
}

TEST_F(ServerFavouritesAndAuditTest, anAuditNamesTheUseOrTheViewAndTheReason) {
  // One after the other, so that the server receives them in this order.
  for (const util::Json& payload :
       {util::Json{{"id", "2001"}, {"name", "GitHub"}, {"type", true}},
        util::Json{
            {"id", "2001"}, {"name", "GitHub"}, {"type", false}, {"reason", "support ticket 42"}},
        util::Json{{"id", "2001"}, {"name", "GitHub"}, {"type", false}, {"reason", 42}}}) {
    operations_->auditSecretAccess(page(), payload);
    runUntilReplies(++replies_);
  }

  // The third case's numeric reason is not a string, so it is sent as "N/A" like a missing one.
  EXPECT_EQ(
      inputData("M_AUDIT"),
      (Strings{R"({"operationDetails":[{"operatedOnId":"2001","operatedOnName":"GitHub",)"
               R"("operationType":"SecretAccessed","scope":2,"reason":"N/A","remarks":"N/A"}]})",
               R"({"operationDetails":[{"operatedOnId":"2001","operatedOnName":"GitHub",)"
               R"("operationType":"SecretViewed","scope":2,"reason":"support ticket 42",)"
               R"("remarks":"support ticket 42"}]})",
               R"({"operationDetails":[{"operatedOnId":"2001","operatedOnName":"GitHub",)"
               R"("operationType":"SecretViewed","scope":2,"reason":"N/A","remarks":"N/A"}]})"}));
  EXPECT_TRUE(browser_.dispatches.empty());
}

}  // namespace
}  // namespace extension
