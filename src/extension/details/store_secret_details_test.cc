/*
 * Tests StoreSecretDetails against a real KvDB, ReferenceQuery and ApiClient, with an HTTP client
 * that holds each request until the test answers it and a fake browser that records page
 * dispatches and popup scripts. The fixture seeds one secret type, one password policy, two
 * settings and four secrets: a fully filled plain one (11), a bare one (12), one whose type is not
 * stored (13) and an access-controlled one (21). Store-path tests compare exact compact JSON text,
 * so key order is part of what they check. Server-path tests check the request sent and how each
 * reply shape is logged or answered, and a second fixture runs the same path against a signed-in
 * development server.
 */
#include "extension/details/store_secret_details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/frame_text.h"
#include "extension/api/api_client.h"
#include "extension/core/browser_popover.h"
#include "platform/main_loop.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/held_http_client.h"
#include "support/recording_log.h"
#include "support/settable_reachability.h"
#include "support/signed_in_api_fixture.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Upper bound for runUntil while the popup script is awaited; when it runs out, the assertion
// fails rather than the test hanging.
constexpr auto kWait = 10s;

// The field list of stored type "1"; every path that attaches "fields" is expected to yield
// exactly this array.
const util::Json kWebFields = util::Json::parse(
    R"([{"name":"username","type":"text"},{"name":"password","type":"password"}])");

// A secret as the vault load stores it: only what the test names is present.
store::Secrets secret(std::int64_t id, std::int64_t type_id, bool access_controlled = false) {
  // Members not set here keep their defaults, which the expected JSON shows as false, 0 or absent,
  // e.g. "creationtime":0 and an empty description for secret 12.
  store::Secrets s;
  s.secretId = id;
  s.secret_type_id = type_id;
  s.accesss_ctrl_configured = access_controlled;
  return s;
}

// The secret travels as a string under SECRETS rather than as a nested object, so the code under
// test must parse it a second time; the failure cases feed an array and broken text through this
// same wrapper.
std::string withSecrets(const std::string& secrets_text) {
  return util::dumpCompact(
      {{"operation",
        {{"result", {{"status", "success"}}}, {"details", {{"SECRETS", secrets_text}}}}}});
}

// The details with the real store and API layer; the server is held by the test, which answers
// each request itself.
class StoreSecretDetailsTest : public ::testing::Test {
 protected:
  // The type id is stored as the text "1" while secrets carry type 1 as an integer; the store path
  // sends it back as "secrettypeid":"1" and the server path as the number 1.
  StoreSecretDetailsTest() {
    auth_.token = "tok";
    EXPECT_TRUE(db_.replaceRecords(std::vector<store::SecretTypes>{
        {.id = "1", .name = "Web account", .status = true, .fields = kWebFields}}));
    EXPECT_TRUE(db_.replaceRecords(std::vector<store::PasswordPolicies>{
        {.id = 2, .name = "Standard", .isDefault = true, .minLength = 12, .maxLength = 64}}));
    // Both settings reappear verbatim, under the same key names, in every store-path reply in the
    // first test.
    EXPECT_TRUE(db_.setSetting("policy_usage", "enforce"));
    EXPECT_TRUE(db_.setSetting("ALLOW_MULTIPLE_URL", "true"));

    // Secret 11 fills each stored column, so one case can check every key the store path emits and
    // the order they come in.
    store::Secrets full = secret(11, 1);
    full.secret_name = "Team mail";
    full.secretData = "c2VjcmV0";
    full.is_shared = true;
    full.classification = "E";
    full.secureNote = "note";
    full.secret_description = "Shared inbox";
    full.secret_logo = "logo";
    full.is_favorite = true;
    full.custom_column = "columns";
    full.secret_url = "https://mail.example.com";
    full.secret_urls = R"({"urls":["https://mail.example.com"]})";
    full.tags = "mail,team";
    full.sharing_level = 3;
    full.files = "files";
    full.creation_time = 1697203600000;

    // Checkout falls back on this stored data when a reply carries none, yet the stored columns,
    // note and request status appear in neither the server path's nor checkout's output.
    store::Secrets controlled = secret(21, 1, true);
    controlled.secret_name = "Vault root";
    controlled.secretData = "stored-data";
    controlled.custom_column = "stored-columns";
    controlled.secureNote = "stored-note";
    controlled.secret_urls = R"({"urls":["https://vault.example.com"]})";
    controlled.files = "files";
    controlled.request_status = 2;
    controlled.access_request_id = 5001;
    EXPECT_TRUE(db_.replaceRecords(
        std::vector<store::Secrets>{full, secret(12, 1), secret(13, 99), controlled}));
  }

  // Each call makes a Requester for page p1 in tab t1, so every test's dispatches land in the same
  // recorded list.
  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }

  // The last message to the page: "name payload".
  std::string lastDispatch() const {
    // A test that expects no answer compares against this empty string.
    if (browser_.dispatches.empty()) {
      return "";
    }
    const auto& d = browser_.dispatches.back();
    // A dispatch without a payload yields only its name, which is how an empty answer such as
    // "showSecret" is matched.
    return d.name + (d.user_info ? " " + util::dumpCompact(*d.user_info) : "");
  }

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  store::KvDB db_{dir_.path(), log_};
  store::ReferenceQuery reference_{db_, log_};
  platform::MainLoop loop_;
  testing_support::FakeNerovaAuth auth_;
  testing_support::HeldHttpClient http_;
  testing_support::SettableReachability reachability_;
  SessionState session_;
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, "https://api.test"};
  testing_support::FakeBrowser browser_;
  BrowserPopover popover_{browser_};
  StoreSecretDetails details_{{db_, reference_, api_, loop_, log_}};
};

// showSecret on the full secret and showEditSecret on the bare one share the same leading keys;
// the request list staying empty shows the store path never reaches the server.
TEST_F(StoreSecretDetailsTest, aPlainSecretComesFromTheStoreWithItsKeysInOrderAndNoRequest) {
  const std::string common = R"("policies":null,"policy_usage":"enforce",)"
                             R"("ALLOW_MULTIPLE_URL":"true","accesssctrlconfigured":false,)"
                             R"("fields":)" +
                             util::dumpCompact(kWebFields);
  const struct {
    bool edit;
    std::string id;
    std::string expected;
  } cases[] = {
      {false, "11",
       "{" + common +
           R"(,"secretid":"11","secrettypeid":"1","secretname":"Team mail","isshared":true,)"
           R"("classification":"E","secretData":"c2VjcmV0",)"
           R"("secretmultipleurl":"{\"urls\":[\"https://mail.example.com\"]}",)"
           R"("secretUrl":"https://mail.example.com","creationtime":1697203600000,)"
           R"("isfavourites":true,"sharinglevel":3,"requeststatus":0,"logo":"logo",)"
           R"("customcolumn":"columns","notes":"note","tags":"mail,team","files":"files",)"
           R"("description":"Shared inbox"})"},
      // Absent text is left out, except the description, which is the empty string.
      {true, "12",
       "{" + common +
           R"(,"secretid":"12","secrettypeid":"1","isshared":false,"creationtime":0,)"
           R"("isfavourites":false,"sharinglevel":0,"requeststatus":0,"description":""})"},
  };
  for (const auto& c : cases) {
    if (c.edit) {
      details_.showEditSecret(page(), c.id);
    } else {
      details_.showSecret(page(), c.id);
    }
    auto expected = util::Json::parse(c.expected);
    // "policies" is written as null in the text and replaced with what listPolicies returns, so
    // the expectation follows the seeded policy without spelling out its JSON.
    expected["policies"] = *reference_.listPolicies();
    EXPECT_EQ(lastDispatch(),
              (c.edit ? "showEditSecret " : "showSecret ") + util::dumpCompact(expected))
        << c.id;
  }
  EXPECT_TRUE(http_.requests.empty());
}

// With policies and settings cleared and type 99 unknown, the reply drops policies, policy_usage,
// ALLOW_MULTIPLE_URL and fields entirely, and the three log lines come in the order policies, type
// lookup, field list.
TEST_F(StoreSecretDetailsTest, whatTheStoreLacksIsLeftOutAndAMissingTypeIsLogged) {
  ASSERT_TRUE(db_.clearEntity(store::Entity::PasswordPolicies));
  ASSERT_TRUE(db_.clearEntity(store::Entity::Settings));
  details_.showSecret(page(), "13");
  EXPECT_EQ(lastDispatch(),
            R"(showSecret {"accesssctrlconfigured":false,"secretid":"13","secrettypeid":"99",)"
            R"("isshared":false,"creationtime":0,"isfavourites":false,"sharinglevel":0,)"
            R"("requeststatus":0,"description":""})");
  EXPECT_EQ(log_.lines, (Strings{"No policies", "Error getting secret type : No secretType found!",
                                 "Error getting Secret fields"}));
}

TEST_F(StoreSecretDetailsTest, anIdentifierThatNamesNoStoredSecretIsLoggedOnceAndUnanswered) {
  // Non-numeric, empty, query-shaped, path-shaped and exponent text each must end without a
  // completion, a dispatch or a request.
  for (const std::string id : {"999", "abc", "", "11 OR 1=1", "11/../12", "1e3"}) {
    // Cleared per identifier so the count below covers only that identifier's calls.
    log_.lines.clear();
    bool completed = false;
    details_.fetchSecretDetails(id, [&](auto) { completed = true; });
    details_.showSecret(page(), id);
    EXPECT_FALSE(completed) << id;
    // The count is taken before getSecretData and checkoutSecretDetails run, so only
    // fetchSecretDetails and showSecret are counted.
    EXPECT_EQ(log_.lines.size(), 2U) << id;  // one line for each of the two calls
    EXPECT_FALSE(details_.getSecretData(id).has_value()) << id;
    EXPECT_FALSE(details_.checkoutSecretDetails(id, util::Json::object()).has_value()) << id;
  }
  EXPECT_TRUE(browser_.dispatches.empty());
  EXPECT_TRUE(http_.requests.empty());
}

TEST_F(StoreSecretDetailsTest, thePopupGetsItsDetailsAfterTheCurrentWorkItem) {
  // Right after showSecret nothing has been scripted; only running the main loop delivers the
  // details, which shows they are posted through main_loop.
  details_.showSecret(Requester::forPopup(popover_), "12");
  EXPECT_TRUE(browser_.popup_scripts.empty());
  ASSERT_TRUE(loop_.runUntil([&] { return !browser_.popup_scripts.empty(); }, kWait));
  const auto call = console::parsePopupScript(browser_.popup_scripts.back());
  ASSERT_TRUE(call && call->json_text);
  EXPECT_EQ(call->name, "showSecret");
  EXPECT_EQ(util::Json::parse(*call->json_text)["secretid"], "12");
}

TEST_F(StoreSecretDetailsTest, getSecretDataReadsTheStoredData) {
  EXPECT_EQ(details_.getSecretData("11"), "c2VjcmV0");
  // Secret 12 exists but was stored without data, so it yields nothing just as an unknown
  // identifier does.
  EXPECT_EQ(details_.getSecretData("12"), std::nullopt);
}

TEST_F(StoreSecretDetailsTest, checkoutDetailsTakeWhatTheReplyCarriesAndLeaveTheStoreAlone) {
  // Snapshot of every stored secret, compared at the end to show checkout writes nothing back.
  const auto stored = db_.fetchRecords<store::Secrets>();
  // Checkout names the flag "accesss_ctrl_configured" with underscores, unlike the
  // "accesssctrlconfigured" key of the other paths.
  const std::string head =
      R"({"accesss_ctrl_configured":true,"secretid":"21","secretname":"Vault root",)"
      R"("isshared":false,"secretmultipleurl":"{\"urls\":[\"https://vault.example.com\"]}",)";
  const std::string fields = util::dumpCompact(kWebFields);
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      {R"({"accessrequestid":"5001","secretData":"server-data","customcolumn":"cc",)"
       R"("notes":"n","requeststatus":3})",
       head + R"("secretData":"server-data","files":"files","description":"","fields":)" + fields +
           R"(,"customcolumn":"cc","notes":"n","requeststatus":3})"},
      {"{}", head + R"("secretData":"stored-data","files":"files","description":"","fields":)" +
                 fields + "}"},
      {R"({"secretData":null,"notes":"n"})",
       head + R"("secretData":"stored-data","files":"files","description":"","fields":)" + fields +
           R"(,"notes":"n"})"},
  };
  // Reply keys win over stored ones; an empty reply, or a null secretData, falls back to the
  // stored data; customcolumn, notes and requeststatus appear only when the reply carries them.
  for (const auto& c : cases) {
    const auto details = details_.checkoutSecretDetails("21", util::Json::parse(c.reply));
    ASSERT_TRUE(details.has_value()) << c.reply;
    EXPECT_EQ(util::dumpCompact(*details), c.expected) << c.reply;
  }
  EXPECT_EQ(db_.fetchRecords<store::Secrets>(), stored);
}

// When a reply's SECRETS lacks secrettypeid, the stored type is appended after fields as a number,
// e.g. 1 for secret 21; when present, the string "1" becomes 1 in place. A reply whose details sit
// under "Details" counts as a failure, while an empty lowercase "details" yields an empty answer.
TEST_F(StoreSecretDetailsTest, anAccessControlledSecretIsAskedOfTheServerAndItsReplyIsRead) {
  const std::string fields = util::dumpCompact(kWebFields);
  const struct {
    std::optional<std::string> body;  // nothing: no reply came
    std::string expected;             // "" when nothing is sent
    Strings log;
  } cases[] = {
      // The server's secret as it is, with the stored field list and the type as a number;
      // the policies and settings are not part of it.
      {withSecrets(R"({"secretid":"21","secretname":"Vault root","secrettypeid":"1",)"
                   R"("accesssctrlconfigured":true})"),
       R"(showSecret {"secretid":"21","secretname":"Vault root","secrettypeid":1,)"
       R"("accesssctrlconfigured":true,"fields":)" +
           fields + "}",
       {}},
      {withSecrets(R"({"secretid":"21","fields":null})"),
       R"(showSecret {"secretid":"21","fields":)" + fields + R"(,"secrettypeid":1})",
       {}},
      {R"({"operation":{"result":{"status":"failed","message":"Secret not found"}}})",
       "",
       {"Error getting secret details api"}},
      {R"({"operation":{"result":{"status":"success"},"Details":{"SECRETS":"{}"}}})",
       "",
       {"Error getting secret details api"}},
      {"<html>Service unavailable</html>", "", {"Error getting secret details api"}},
      // No reply at all: the request layer names the request, then the details say so.
      {std::nullopt,
       "",
       {"POST /api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS failed: no reply (no "
        "connection)",
        "Error getting secret details api"}},
      // Text that is no JSON object: the details are answered empty.
      {withSecrets(R"([{"secretid":"21"}])"),
       "showSecret",
       {"Error reading secret details : SECRETS is not a JSON object"}},
      {withSecrets("{not json"),
       "showSecret",
       {"Error reading secret details : SECRETS is not a JSON object"}},
      {R"({"operation":{"result":{"status":"success"},"details":{}}})",
       "showSecret",
       {"Error reading secret details : SECRETS is not a JSON object"}},
  };
  for (const auto& c : cases) {
    // Dispatches and log lines are cleared per case so each expectation sees only that case's
    // output.
    browser_.dispatches.clear();
    log_.lines.clear();
    details_.showSecret(page(), "21");
    ASSERT_FALSE(http_.requests.empty());
    EXPECT_EQ(http_.requests.back().method, "POST");
    EXPECT_EQ(http_.requests.back().url,
              "https://api.test/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS"
              "&SECRET_AUTO_ID=21");
    // The identifier travels in the query string only; the request has no body.
    EXPECT_FALSE(http_.requests.back().body.has_value());
    // Nothing may be dispatched until the held request is answered.
    EXPECT_TRUE(browser_.dispatches.empty()) << "answered before the reply";
    if (c.body) {
      http_.answerLast(*c.body);
    } else {
      // Simulates no reply at all; the request layer logs its own line before the details log
      // theirs.
      http_.failLast();
    }
    EXPECT_EQ(lastDispatch(), c.expected) << c.body.value_or("no reply");
    EXPECT_EQ(log_.lines, c.log) << c.body.value_or("no reply");
  }
}

// The server path against keyrona-devserver, with the seeded access-controlled secret 2004
// stored as the vault load stores it (without its data).
class StoreSecretDetailsAgainstDevServerTest : public testing_support::SignedInApiFixture {
 protected:
  // The API client exists only after startSignedIn, so the details are emplaced afterwards, and
  // the server's request log is cleared so that only this test's requests are counted.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::SecretTypes>{
        {.id = "8", .name = "Database", .status = true, .fields = kWebFields}}));
    store::Secrets plain = secret(2001, 8);
    plain.secretData = "local";
    // 2001 is plain with local data; 2004 is access controlled and stored without data.
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::Secrets>{plain, secret(2004, 8, true)}));
    details_.emplace(StoreSecretDetails::Services{db_, reference_, *api_, loop_, log_});
    admin_->clearRequests();
  }

  store::KvDB db_{temp_.path() / "data", log_};
  store::ReferenceQuery reference_{db_, log_};
  std::optional<StoreSecretDetails> details_;  // built once the API client is
};

TEST_F(StoreSecretDetailsAgainstDevServerTest, readsTheServersSecretAndLogsAFailedReply) {
  std::vector<std::optional<util::Json>> answers;
  const auto collect = [&](std::optional<util::Json> details) { answers.push_back(details); };

  // The store path answers within the call, so no loop run is needed before the size check.
  details_->fetchSecretDetails("2001", collect);
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ((*answers[0])["secretData"], "local");

  details_->fetchSecretDetails("2004", collect);
  ASSERT_NO_FATAL_FAILURE(runUntilReplies(1));
  ASSERT_EQ(answers.size(), 2U);
  ASSERT_TRUE(answers[1].has_value());
  const util::Json& server = *answers[1];
  EXPECT_EQ(server["secretid"], "2004");
  EXPECT_EQ(server["secretname"], "Production database root");
  EXPECT_EQ(server["accesssctrlconfigured"], true);
  // The server does not include secretData here because the secret has not been checked out.
  EXPECT_FALSE(server.contains("secretData")) << "not checked out";
  EXPECT_FALSE(server.contains("policies"));
  EXPECT_EQ(server["secrettypeid"], 8);
  EXPECT_EQ(server["fields"], kWebFields);

  // Makes the next GET_SECRET_DETAILS fail once, so the second fetch of 2004 is logged and left
  // unanswered.
  admin_->addFault("GET_SECRET_DETAILS=failure/1");
  details_->fetchSecretDetails("2004", collect);
  ASSERT_NO_FATAL_FAILURE(runUntilReplies(2));
  EXPECT_EQ(answers.size(), 2U) << "a failed reply is not answered";
  EXPECT_TRUE(log_.contains("Error getting secret details api"));

  const auto requests = admin_->requestsTo("GET_SECRET_DETAILS");
  // Two requests, both for 2004; the fetch of 2001 never reaches the server.
  ASSERT_EQ(requests.size(), 2U) << "only the access-controlled secret asks the server";
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["target"],
            "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=2004");
}

}  // namespace
}  // namespace extension
