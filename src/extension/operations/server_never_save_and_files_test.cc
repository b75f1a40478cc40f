/*
 * Tests the never-save and attached-file operations at two levels, comparing each message a page
 * receives as "name payload" text. The first fixture runs them over a signed-in API fixture and a
 * real store, waits for each reply, and inspects the forms the server received. The second fixture
 * uses a held HTTP client whose answerLast feeds a hand-written reply to the last request. This
 * covers reply shapes the server fixture does not produce.
 */
#include "extension/operations/server_never_save_and_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "platform/main_loop.h"
#include "store/kv_db.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/held_http_client.h"
#include "support/recording_log.h"
#include "support/settable_reachability.h"
#include "support/signed_in_api_fixture.h"
#include "support/temp_dir.h"
#include "util/base64.h"

namespace extension {
namespace {

using Strings = std::vector<std::string>;

// The last message to the page: "name payload", or "" when none came.
std::string lastDispatch(const testing_support::FakeBrowser& browser) {
  // An empty string lets a test assert that an operation answered nothing.
  if (browser.dispatches.empty()) {
    return "";
  }
  const auto& d = browser.dispatches.back();
  // A message without payload gives its name alone, e.g. "error"; otherwise compact JSON follows
  // after one space.
  return d.name + (d.user_info ? " " + util::dumpCompact(*d.user_info) : "");
}

// The never-save list and attached files against keyrona-devserver, whose seeded list is
// intranet.halden.example, www.harborbank.example/login and 192.168.1.1, over a real store.
class ServerNeverSaveAndFilesTest : public testing_support::SignedInApiFixture {
 protected:
  void SetUp() override {
    // A fatal failure inside startSignedIn only returns from that helper; this wrapper makes SetUp
    // stop too, before operations_ is built.
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    // `operations_` is optional so that it can be built here, after the fixture's API client
    // exists.
    operations_.emplace(ServerNeverSaveAndFiles::Services{.api = *api_, .db = db_, .log = log_});
  }

  // Runs `operation` for page p1 and waits for its reply; then the page's last message.
  std::string answerTo(const std::function<void(const Requester&)>& operation) {
    // Clearing first makes lastDispatch report only this operation's answer, or "" when it sent
    // none.
    browser_.dispatches.clear();
    operation(Requester::forPage(browser_.page("p1", "t1")));
    // The counter accumulates within a test, so each call waits for one more reply than the call
    // before.
    runUntilReplies(++replies_);
    return lastDispatch(browser_);
  }

  std::string listed() {
    browser_.dispatches.clear();
    // The list is answered straight from the store, so no reply needs waiting for.
    operations_->sendNeverSaveUrls(Requester::forPage(browser_.page("p1", "t1")));
    return lastDispatch(browser_);
  }

  store::KvDB db_{temp_.path() / "data", log_};
  testing_support::FakeBrowser browser_;
  std::optional<ServerNeverSaveAndFiles> operations_;
  int replies_ = 0;
};

TEST_F(ServerNeverSaveAndFilesTest, theListFollowsAcceptedAdditionsAndRemovals) {
  // A fresh store lists an empty array, not a message without payload.
  EXPECT_EQ(listed(), R"(populateNeverSaveUrls {"neverSaveUrls":[]})");

  // An addition is not answered; the server's identifier is stored with the site.
  const util::Json added{{"URL", "https://Wiki.Zebra.example/"}, {"source", "save prompt"}};
  EXPECT_EQ(answerTo([&](const Requester& r) { operations_->neverSave(r, added); }), "");
  // The form shows the page's fields forwarded unchanged beside the operation name.
  const util::Json form = admin_->requestsTo("NEVER_SAVE_URL").back()["form"];
  EXPECT_EQ(form, (util::Json{{"OPERATION_NAME", "NEVER_SAVE_URL"},
                              {"URL", "https://Wiki.Zebra.example/"},
                              {"source", "save prompt"}}));
  const std::string after_add = listed();
  // The identifier is chosen by the server, so only the prefix and the URL are checked.
  EXPECT_EQ(after_add.rfind(R"(populateNeverSaveUrls {"neverSaveUrls":[{"id":")", 0), 0U)
      << after_add;
  EXPECT_NE(after_add.find(R"("url":"https://Wiki.Zebra.example/"}]})"), std::string::npos)
      << after_add;

  // The same site again (the server compares ignoring case): refused, nothing more stored.
  EXPECT_EQ(answerTo([&](const Requester& r) {
              operations_->neverSave(r, util::Json{{"URL", "https://wiki.zebra.example/"}});
            }),
            "");
  // An unchanged listing shows that the refused addition stored nothing.
  EXPECT_EQ(listed(), after_add);

  // Removed in other letter case: the server's and the store's record both go.
  const util::Json removal{{"URL", "https://wiki.zebra.EXAMPLE/"}, {"id", "x"}};
  EXPECT_EQ(answerTo([&](const Requester& r) { operations_->deleteNeverSaveUrl(r, removal); }),
            R"(removeNeverSaveUrl {"URL":"https://wiki.zebra.EXAMPLE/","id":"x"})");
  EXPECT_EQ(listed(), R"(populateNeverSaveUrls {"neverSaveUrls":[]})");

  // The server has forgotten it already: done there, but no stored record is left to remove.
  EXPECT_EQ(answerTo([&](const Requester& r) { operations_->deleteNeverSaveUrl(r, removal); }),
            R"(error {"info":"Error deleting never save url"})");
}

TEST_F(ServerNeverSaveAndFilesTest, aSiteTheServerHadForgottenIsRemovedFromTheStore) {
  // The record exists only in the store. The server no longer has this site, so its
  // already-deleted reply must still clear the store.
  ASSERT_TRUE(db_.insertRecord(store::NeverSaveUrls{.id = 90, .url = "https://gone.example"}));
  EXPECT_EQ(answerTo([&](const Requester& r) {
              operations_->deleteNeverSaveUrl(r, util::Json{{"URL", "https://gone.example"}});
            }),
            R"(removeNeverSaveUrl {"URL":"https://gone.example"})");
  EXPECT_EQ(listed(), R"(populateNeverSaveUrls {"neverSaveUrls":[]})");

  // Without "URL" nothing names the site: no request, an error at once.
  browser_.dispatches.clear();
  // Lower-case "url" does not match the "URL" key, so the error comes at once without waiting.
  operations_->deleteNeverSaveUrl(Requester::forPage(browser_.page("p1", "t1")),
                                  util::Json{{"url", "https://gone.example"}});
  EXPECT_EQ(lastDispatch(browser_), R"(error {"info":"Error deleting never save url"})");
  // Still one request, the earlier one: the missing URL stopped this call before the server.
  EXPECT_EQ(admin_->requestsTo("DELETE_NEVER_SAVE_URL").size(), 1U);
}

TEST_F(ServerNeverSaveAndFilesTest, aFileComesAsTheServerSentItAndFailuresAnswerAnEmptyOne) {
  // Ids 2002 and 701 name a file the server fixture holds.
  const std::string file =
      answerTo([&](const Requester& r) { operations_->getSecretFile(r, "2002", "701"); });
  ASSERT_EQ(browser_.dispatches.size(), 1U);
  const auto& payload = browser_.dispatches[0].user_info.value();
  EXPECT_EQ(browser_.dispatches[0].name, "saveFile");
  // The file data arrives base64-encoded and is compared after decoding.
  EXPECT_EQ(util::base64Decode(payload.value("fileData", "")),
            "5f2a-91c0\nb7e4-0d13\n3c8f-aa21\n9e61-47bd\n");
  EXPECT_FALSE(log_.contains("Error fetching file"));

  const struct {
    std::string what;
    std::string fault;
    std::string secret_id;
    std::string file_id;
  } failures[] = {
      {"an unknown file", "", "2002", "799"},
      {"an identifier that is not one query value", "", "2002&fileId=701", "701"},
      {"a reply that is no envelope", "GET_SECRET_FILES=not-json/1", "2002", "701"},
  };
  for (const auto& f : failures) {
    // An empty fault means the request itself makes the server fail.
    if (!f.fault.empty()) {
      admin_->addFault(f.fault);
    }
    EXPECT_EQ(answerTo([&](const Requester& r) {
                operations_->getSecretFile(r, f.secret_id, f.file_id);
              }),
              R"(saveFile {"fileData":""})")
        << f.what;
  }
  EXPECT_TRUE(log_.contains("Error fetching file"));
  // Index 2 is the third request: the success, the unknown file, then the id with "&". Its target
  // shows that id percent-encoded into one secretId value.
  EXPECT_EQ(admin_->requestsTo("GET_SECRET_FILES")[2]["target"],
            "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES&secretId=2002%26fileId%3D701"
            "&fileId=701");
}

// The replies the stand-in server never sends, answered by the test itself.
class NeverSaveRepliesTest : public ::testing::Test {
 protected:
  NeverSaveRepliesTest() { auth_.token = "tok"; }

  // Builds the reply shape the client parses, with operation.result.status and operation.details;
  // the status defaults to "success".
  static std::string envelope(const util::Json& details, const std::string& status = "success") {
    return util::dumpCompact(
        {{"operation", {{"result", {{"status", status}}}, {"details", details}}}});
  }

  std::string listed() {
    browser_.dispatches.clear();
    operations_.sendNeverSaveUrls(Requester::forPage(browser_.page("p1", "t1")));
    return lastDispatch(browser_);
  }

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  store::KvDB db_{dir_.path(), log_};
  testing_support::FakeNerovaAuth auth_;
  testing_support::HeldHttpClient http_;
  testing_support::SettableReachability reachability_;
  SessionState session_;
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, "https://api.test"};
  testing_support::FakeBrowser browser_;
  // Members are constructed in declaration order, so the store and the API client exist before
  // `operations_` refers to them.
  ServerNeverSaveAndFiles operations_{{.api = api_, .db = db_, .log = log_}};
};

TEST_F(NeverSaveRepliesTest, anAdditionIsStoredOnlyWithASuccessAndADecimalIdentifier) {
  // Builds the reply's site object with the given identifier text.
  const auto object = [](const std::string& id) {
    return util::Json{{"URL", "https://a.example"}, {"NEVERSAVEURL_AUTO_ID", id}};
  };
  const struct {
    std::string what;
    std::string reply;
  } ignored[] = {
      {"an identifier that is not decimal",
       envelope({{"status", "success"}, {"neverurlobj", object("4x2")}})},
      {"status Success", envelope({{"status", "Success"}, {"neverurlobj", object("43")}})},
      {"no object", envelope({{"status", "success"}})},
      {"a refusal", envelope({{"status", "success"}, {"neverurlobj", object("44")}}, "failed")},
      {"not JSON", "<html>"},
  };
  for (const auto& c : ignored) {
    operations_.neverSave(Requester::forPage(browser_.page("p1", "t1")),
                          util::Json{{"URL", "https://a.example"}});
    // Each case's reply answers the addition just made, since answerLast answers the newest held
    // request.
    http_.answerLast(c.reply);
    // Every ignored reply leaves the list empty.
    EXPECT_EQ(listed(), R"(populateNeverSaveUrls {"neverSaveUrls":[]})") << c.what;
  }
  // Without page data no request is made, so the count stays at one per ignored case, five.
  operations_.neverSave(Requester::forPage(browser_.page("p1", "t1")), std::nullopt);
  EXPECT_EQ(http_.requests.size(), std::size(ignored));

  operations_.neverSave(Requester::forPage(browser_.page("p1", "t1")),
                        util::Json{{"URL", "https://a.example"}});
  // Only a "success" status with the object and the decimal "42" stores the site; the id is listed
  // as text.
  http_.answerLast(envelope({{"status", "success"}, {"neverurlobj", object("42")}}));
  EXPECT_EQ(listed(),
            R"(populateNeverSaveUrls {"neverSaveUrls":[{"id":"42","url":"https://a.example"}]})");
}

TEST_F(NeverSaveRepliesTest, aRemovalCountsAsDoneOnSuccessOrOnTheExactAlreadyDeletedText) {
  const struct {
    std::string what;
    std::string reply;
    bool accepted;
  } cases[] = {
      {"success", envelope({{"status", "success"}, {"message", "Deleted"}}), true},
      {"already deleted, whatever the status",
       envelope({{"status", "failed"}, {"message", "The URL has been already deleted"}}), true},
      {"already deleted in other letter case",
       envelope({{"status", "failed"}, {"message", "The URL has been already Deleted"}}), false},
      {"status Success", envelope({{"status", "Success"}}), false},
      {"an envelope that is not a success",
       envelope({{"status", "success"}, {"message", "The URL has been already deleted"}}, "failed"),
       false},
      {"not JSON", "<html>", false},
  };
  for (const auto& c : cases) {
    // Re-inserted for each case and cleared at its end, so every case starts from exactly one
    // stored record.
    ASSERT_TRUE(db_.insertRecord(store::NeverSaveUrls{.id = 1, .url = "https://a.example"}));
    browser_.dispatches.clear();
    const util::Json data{{"URL", "https://A.example"}};
    operations_.deleteNeverSaveUrl(Requester::forPage(browser_.page("p1", "t1")), data);
    http_.answerLast(c.reply);
    EXPECT_EQ(lastDispatch(browser_), c.accepted
                                          ? R"(removeNeverSaveUrl {"URL":"https://A.example"})"
                                          : R"(error {"info":"Error deleting never save url"})")
        << c.what;
    // The count follows acceptance: 0 when removed, 1 when refused.
    EXPECT_EQ(db_.countRecords(store::Entity::NeverSaveUrls), c.accepted ? 0 : 1) << c.what;
    db_.clearEntity(store::Entity::NeverSaveUrls);
  }
}

}  // namespace
}  // namespace extension
