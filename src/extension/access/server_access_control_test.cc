/*
 * Tests ServerAccessControl against a live test server through the signed-in API fixture, with
 * check-out details built by real secret details over a real store. Each case runs one operation,
 * waits for its reply and reads what the fake browser's page got. The cases of the first test
 * depend on one another in order: the request made first is the one later read, cancelled and
 * refused. The check-out test uses the seeded approved request 5001.
 */
#include "extension/access/server_access_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "extension/details/store_secret_details.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "support/fake_browser.h"
#include "support/signed_in_api_fixture.h"
#include "util/base64.h"

namespace extension {
namespace {

// Access control against keyrona-devserver, whose seeded secret 2003 has the approved request
// 5001 and whose secret 2004 has none yet; the check-out details come from the real secret
// details over a store that holds 2003 as the vault load stores it (without its data).
class ServerAccessControlTest : public testing_support::SignedInApiFixture {
 protected:
  // The store holds one secret type and secret 2003, with access control, request 5001 and no
  // secret data. So the data the check-out shows has to come from the server's reply.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::SecretTypes>{
        {.id = "1", .name = "Web account", .status = true, .fields = util::Json::array()}}));
    store::Secrets aws;
    aws.secretId = 2003;
    aws.secret_name = "AWS root account";
    aws.secret_type_id = 1;
    aws.classification = "E";
    aws.secret_urls = R"({"urls":["https://signin.aws.amazon.com/console"]})";
    aws.secret_description = "Break-glass root login; request access first";
    aws.accesss_ctrl_configured = true;
    aws.request_status = 2;
    aws.access_request_id = 5001;
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::Secrets>{aws}));
    // checkout_details forwards to the real secret details, so the check-out test also covers how
    // they combine the server's reply with the stored secret.
    details_.emplace(StoreSecretDetails::Services{db_, reference_, *api_, loop_, log_});
    access_.emplace(ServerAccessControl::Services{
        .api = *api_,
        .checkout_details =
            [this](const std::string& id, const util::Json& checkout) {
              return details_->checkoutSecretDetails(id, checkout);
            },
        .log = log_});
  }

  // Runs `operation` and waits for its reply; then what the page got: "name payload", or ""
  // when nothing was sent.
  std::string answerTo(const std::function<void(const Requester&)>& operation) {
    // Clearing first leaves only this operation's dispatch to read.
    browser_.dispatches.clear();
    operation(Requester::forPage(browser_.page("p1", "t1")));
    // replies_ counts replies over the whole test, so each call waits for one more than the last.
    runUntilReplies(++replies_);
    // An empty result means the operation sent nothing, as the silent failures expect.
    if (browser_.dispatches.empty()) {
      return "";
    }
    // More than one dispatch fails the test, but the last one is still returned.
    EXPECT_EQ(browser_.dispatches.size(), 1U);
    const auto& d = browser_.dispatches.back();
    // A dispatch without user info gives the bare name, as in "showAccessRequestDetails".
    return d.name + (d.user_info ? " " + util::dumpCompact(*d.user_info) : "");
  }

  store::KvDB db_{temp_.path() / "data", log_};
  store::ReferenceQuery reference_{db_, log_};
  // Built once the API client is.
  std::optional<StoreSecretDetails> details_;
  std::optional<ServerAccessControl> access_;
  testing_support::FakeBrowser browser_;
  int replies_ = 0;
};

// The order matters: the first request creates 5002, and the second request for the same secret is
// refused. Once 5002 is cancelled, cancelling it again gets no payload and checking it out answers
// nothing.
TEST_F(ServerAccessControlTest, eachOperationAnswersItsSuccessAndItsFailure) {
  using R = const Requester&;
  const struct {
    std::string what;
    std::function<void(R)> operation;
    std::string expected;
  } cases[] = {
      {"request access",
       [&](R r) {
         access_->requestSecretAccess(r, "2004", util::Json{{"reason", "upgrade"}});
       },
       R"(showAccessControlPending {"accessrequestid":"5002","secretid":"2004",)"
       R"("requeststatus":1,"status":"Pending"})"},
      {"request access again: refused",
       [&](R r) { access_->requestSecretAccess(r, "2004", util::Json::object()); },
       R"(error {"message":"Error sending access request"})"},
      {"request details", [&](R r) { access_->getRequestDetails(r, "5002"); },
       R"(showAccessRequestDetails {"accessrequestid":"5002","secretid":"2004",)"
       R"("secretname":"Production database root","requeststatus":1,"status":"Pending",)"
       R"("requestedtime":1700000005002,"requestdata":{"reason":"upgrade"}})"},
      {"details of no request", [&](R r) { access_->getRequestDetails(r, "5999"); },
       "showAccessRequestDetails"},
      {"cancel", [&](R r) { access_->cancelAccessRequest(r, "5002"); },
       R"(accessRequestCancelled {"accessrequestid":"5002","requeststatus":5,)"
       R"("status":"Cancelled"})"},
      {"cancel again: refused", [&](R r) { access_->cancelAccessRequest(r, "5002"); },
       "accessRequestCancelled"},
      {"check out a cancelled request: silent",
       [&](R r) { access_->checkOutSecret(r, "5002", "2004"); }, ""},
      {"check in what is not checked out: silent", [&](R r) { access_->checkInSecret(r, "5001"); },
       ""},
      {"an identifier that is not one path segment",
       [&](R r) { access_->cancelAccessRequest(r, "5001/../../5002"); }, "accessRequestCancelled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answerTo(c.operation), c.expected) << c.what;
  }
  // The last case's identifier is escaped into one path segment, so the server sees
  // 5001%2F..%2F..%2F5002 and not a path that leads to 5002.
  EXPECT_EQ(admin_->requestsTo("cancel_request").back()["target"],
            "/api/rest/json/v1/accesscontrol/cancel/5001%2F..%2F..%2F5002");
}

// Faults are injected on the server. An HTTP 500 still carries an envelope and answers "error",
// while a body that is not JSON answers nothing.
TEST_F(ServerAccessControlTest, aServerErrorIsAnErrorButAReplyThatIsNoEnvelopeIsNotAnswered) {
  const struct {
    std::string fault;
    std::string expected;
  } cases[] = {
      {"request_access=http500/1", R"(error {"message":"Error sending access request"})"},
      {"request_access=not-json/1", ""},
  };
  for (const auto& c : cases) {
    admin_->addFault(c.fault);
    EXPECT_EQ(answerTo([&](const Requester& r) {
                access_->requestSecretAccess(r, "2004", util::Json::object());
              }),
              c.expected)
        << c.fault;
  }
}

TEST_F(ServerAccessControlTest, aCheckOutShowsTheServersDataAndACheckInHidesIt) {
  // A snapshot of the stored secrets, compared at the end to show that the check-out changed
  // nothing.
  const auto stored = db_.fetchRecords<store::Secrets>();

  browser_.dispatches.clear();
  access_->checkOutSecret(Requester::forPage(browser_.page("p1", "t1")), "5001", "2003");
  ASSERT_NO_FATAL_FAILURE(runUntilReplies(++replies_));
  ASSERT_EQ(browser_.dispatches.size(), 1U);
  EXPECT_EQ(browser_.dispatches[0].name, "showSecret");
  const util::Json shown = browser_.dispatches[0].user_info.value();
  // Keys are collected in the order the payload yields them, so the expected list also fixes their
  // order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : shown.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"accesss_ctrl_configured", "secretid", "secretname",
                                            "isshared", "classification", "secretmultipleurl",
                                            "secretData", "description", "fields", "customcolumn",
                                            "notes", "requeststatus"}));
  EXPECT_EQ(shown["secretid"], "2003");
  EXPECT_EQ(shown["accesss_ctrl_configured"], true);
  // secretData is base64 of JSON text; its username comes from the server, since the store holds
  // no data for 2003.
  const auto data = util::base64Decode(shown["secretData"].get<std::string>());
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(util::Json::parse(*data)["username"], "root@halden.example");
  EXPECT_EQ(shown["notes"], "MFA device is in the safe in room 2.14");
  // 3 differs from the stored request_status of 2.
  EXPECT_EQ(shown["requeststatus"], 3);
  EXPECT_EQ(db_.fetchRecords<store::Secrets>(), stored) << "the store is not changed";

  EXPECT_EQ(answerTo([&](const Requester& r) { access_->checkInSecret(r, "5001"); }),
            R"(hideSecretDetails {"accessrequestid":"5001","secretid":"2003",)"
            R"("requeststatus":0,"status":"Checked in"})");
  // Once checked in, the same request cannot be checked out again, and the page gets nothing.
  EXPECT_EQ(answerTo([&](const Requester& r) { access_->checkOutSecret(r, "5001", "2003"); }), "")
      << "a checked-in request cannot be checked out again";
}

}  // namespace
}  // namespace extension
