/*
 * Tests secret editing over a signed-in API fixture, a real store seeded with two secrets, and the
 * search index that lists read. Each test checks what the page or popup received, what the server
 * was sent, and what store-backed lists show afterwards. The injected mapping is secretFromServer
 * with folder-view keys. The prompt hook records tab ids, so tests can tell whether a success
 * discarded a prompt.
 */
#include "extension/operations/server_secret_editing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/frame_text.h"
#include "extension/api/api_client.h"
#include "extension/core/browser_popover.h"
#include "extension/vault/vault_record_mapping.h"
#include "store/kv_db.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "support/fake_browser.h"
#include "support/signed_in_api_fixture.h"

namespace extension {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The record sets tags, favourite and URLs, fields the tests' replies do not carry, so tests can
// see that they survive an upsert.
store::Secrets storedSecret(std::int64_t id, std::string name, std::string url) {
  store::Secrets s;
  s.secretId = id;
  s.secret_name = std::move(name);
  s.secret_type_id = 1;
  s.secret_urls = R"({"urls":[")" + url + R"("]})";
  s.tags = "dev";
  s.is_favorite = true;
  s.policyId = 2;
  return s;
}

// Adds, edits and deletes against keyrona-devserver's seeded vault, over a real store that holds
// two of its secrets as the vault load stored them (GitHub also in the folder being viewed), with
// the search index that the lists read.
class ServerSecretEditingTest : public testing_support::SignedInApiFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(db_.setSetting("data_loaded", "true"));
    const std::vector<store::Secrets> secrets = {
        storedSecret(2001, "GitHub", "https://github.com/login"),
        storedSecret(2005, "Grafana", "https://grafana.halden.example")};
    ASSERT_TRUE(db_.replaceRecords(secrets));
    // The index is built from the same records, so searches see both secrets before any edit.
    ASSERT_TRUE(index_.refresh(secrets));
    // Only GitHub (2001) is in the folder being viewed; Grafana is not.
    ASSERT_TRUE(
        db_.replaceRecords(std::vector<store::FolderSecrets>{store::FolderSecrets{secrets[0]}}));
    editing_.emplace(ServerSecretEditing::Services{
        .api = *api_,
        .db = db_,
        .index = index_,
        .returned_secret =
            [](const util::Json& returned, store::SecretAttributes secret) {
              // The returned secret is read with the folder view's keys.
              return secretFromServer(returned, SecretKeys::folderView, std::move(secret));
            },
        .discard_pending_prompt =
            [this](const platform::Tab& tab) { discarded_tabs_.push_back(tab.id()); },
        .popup = popover_,
        .main_loop = loop_,
        .log = log_});
  }

  // Runs `operation` for page p1 in tab t1 and waits for its reply; then what the page got:
  // "name payload", or "" when nothing was sent.
  std::string answerTo(const std::function<void(const Requester&)>& operation) {
    browser_.dispatches.clear();
    operation(Requester::forPage(browser_.page("p1", "t1")));
    runUntilReplies(++replies_);
    if (browser_.dispatches.empty()) {
      return "";
    }
    // Each operation must answer with at most one message.
    EXPECT_EQ(browser_.dispatches.size(), 1U);
    const auto& d = browser_.dispatches.back();
    return d.name + (d.user_info ? " " + util::dumpCompact(*d.user_info) : "");
  }

  // The names the popup's list shows for `search`, as the index answers it.
  Strings listed(const std::string& search) {
    Strings names;
    // Searches the index with no other filter and collects each entry's "secretname".
    if (const auto found = query_.searchSecrets(search, std::nullopt, std::nullopt, std::nullopt)) {
      for (const auto& entry : found->at("secrets")) {
        names.push_back(entry.value("secretname", ""));
      }
    }
    return names;
  }

  Strings folderListed() {
    Strings names;
    if (const auto found = query_.searchFolderSecrets(std::nullopt, "all", std::nullopt)) {
      for (const auto& entry : found->at("secrets")) {
        names.push_back(entry.value("secretname", ""));
      }
    }
    return names;
  }

  // The popup calls the test's page saw, by name and payload.
  Strings popupCalls() {
    Strings calls;
    for (const auto& script : browser_.popup_scripts) {
      const auto call = console::parsePopupScript(script);
      // "?" marks a popup script that parsePopupScript could not read, so the comparison fails
      // visibly instead of dropping it.
      calls.push_back(call ? call->name + (call->json_text ? " " + *call->json_text : "") : "?");
    }
    return calls;
  }

  util::Json lastForm(const std::string& endpoint) {
    const auto requests = admin_->requestsTo(endpoint);
    // An empty Json stands for an endpoint that received no request.
    return requests.empty() ? util::Json() : requests.back();
  }

  store::KvDB db_{temp_.path() / "data", log_};
  store::SecretSearchIndex index_{db_};
  store::SecretQuery query_{db_, &index_};
  testing_support::FakeBrowser browser_;
  BrowserPopover popover_{browser_};
  Strings discarded_tabs_;
  std::optional<ServerSecretEditing> editing_;
  int replies_ = 0;
};

TEST_F(ServerSecretEditingTest, anAddedSecretIsListedAtOnceAndEndsTheTabsPrompt) {
  ASSERT_EQ(listed("zebra"), Strings{});
  const util::Json secret = {{"secretname", "Zebra wiki"},
                             {"accounttype", "1"},
                             {"secretmultipleurl", {"https://wiki.zebra.example/login"}},
                             {"secretData", "c2VjcmV0"},
                             {"description", "Team wiki"}};

  EXPECT_EQ(answerTo([&](const Requester& r) { editing_->addSecret(r, secret); }), "secretAdded");

  // The server got the page's data unchanged as one compact JSON text.
  EXPECT_EQ(lastForm("add_secret")["form"]["INPUT_DATA"], util::dumpCompact(secret));
  EXPECT_EQ(listed("zebra"), Strings{"Zebra wiki"});
  // The domain lookup also finds the secret, through its stored URL.
  EXPECT_EQ(query_.secretsForDomain("zebra.example").size(), 1U);
  // The success discarded the pending prompt of tab t1.
  EXPECT_EQ(discarded_tabs_, Strings{"t1"});
}

TEST_F(ServerSecretEditingTest, anEditChangesTheStoredSecretAndTellsThePageAndThenThePopup) {
  const util::Json edit = {
      {"secret_auto_id", "2001"}, {"secretname", "GitHub (ops)"}, {"accounttype", "1"}};

  const std::string answer =
      answerTo([&](const Requester& r) { editing_->saveEditedSecret(r, edit); });

  ASSERT_EQ(answer.rfind("secretUpdated {", 0), 0U) << answer;
  const util::Json returned = browser_.dispatches.back().user_info.value();
  // The returned secret carries its id as text.
  EXPECT_EQ(returned["secretid"], "2001");
  EXPECT_EQ(returned["secretname"], "GitHub (ops)");
  // The popup got a single "secretUpdated" without payload after the page's answer.
  EXPECT_EQ(popupCalls(), Strings{"secretUpdated"});
  const util::Json request = lastForm("edit_secret");
  EXPECT_EQ(request["target"], "/api/rest/json/v1/secrets/2001");
  EXPECT_EQ(request["form"]["INPUT_DATA"], util::dumpCompact(edit));
  EXPECT_EQ(listed("ops"), Strings{"GitHub (ops)"});
  // The folder view shows the edit because it holds GitHub.
  EXPECT_EQ(folderListed(), Strings{"GitHub (ops)"});
  EXPECT_EQ(discarded_tabs_, Strings{"t1"});
}

TEST_F(ServerSecretEditingTest, aDeleteAnswersTheSameIdentifierAndTheSecretLeavesEveryList) {
  EXPECT_EQ(answerTo([&](const Requester& r) { editing_->deleteSecret(r, "2001"); }),
            R"(secretDeleted {"id":"2001"})");
  EXPECT_EQ(listed("g"), Strings{"Grafana"});
  EXPECT_EQ(folderListed(), Strings{});

  // From the popup, the answer goes to the popup.
  editing_->deleteSecret(Requester::forPopup(popover_), "2005");
  runUntilReplies(++replies_);
  EXPECT_EQ(popupCalls(), Strings{R"(secretDeleted {"id":"2005"})"});
  EXPECT_EQ(listed("g"), Strings{});
  // The delete form carries only the secret's id.
  EXPECT_EQ(lastForm("DELETE_SECRETS")["form"], (util::Json{{"secretId", "2005"}}));
}

TEST_F(ServerSecretEditingTest, refusalsAnswerErrorAndLeaveTheStoreAsItWas) {
  using R = const Requester&;
  const struct {
    std::string what;
    std::string fault;
    std::function<void(R)> operation;
    std::string expected_prefix;
  } cases[] = {
      {"an edit without secret_auto_id", "",
       [&](R r) {
         // Without "secret_auto_id" the edit goes to the path with an empty id and is refused with
         // the server's result.
         editing_->saveEditedSecret(r, {{"secretname", "x"}});
       },
       R"(error {"status":"Failed")"},
      {"an add the server refuses", "",
       [&](R r) {
         editing_->addSecret(r, {{"accounttype", "1"}});
       },
       R"(error {"status":"Failed")"},
      {"an add whose reply is no envelope", "add_secret=not-json/1",
       [&](R r) {
         editing_->addSecret(r, {{"secretname", "x"}, {"accounttype", "1"}});
       },
       "error"},
      {"a delete the server refuses", "", [&](R r) { editing_->deleteSecret(r, "9999"); },
       R"(error {"info":"Error Deleting Secret"})"},
      {"a delete whose reply is empty", "DELETE_SECRETS=http500-empty/1",
       [&](R r) { editing_->deleteSecret(r, "2001"); },
       R"(error {"info":"Error Deleting Secret"})"},
  };
  for (const auto& c : cases) {
    if (!c.fault.empty()) {
      admin_->addFault(c.fault);
    }
    const std::string answer = answerTo(c.operation);
    EXPECT_EQ(answer.substr(0, c.expected_prefix.size()), c.expected_prefix)
        << c.what << ": " << answer;
    if (c.expected_prefix == "error") {
      // An unreadable reply gives the bare name with no payload at all.
      EXPECT_EQ(answer, "error") << c.what;
    }
  }
  // Shows that the edit without an id went to the path ending in "/".
  EXPECT_EQ(admin_->requestsTo("edit_secret").back()["target"], "/api/rest/json/v1/secrets/");
  // After every refusal the store, the folder view and the prompts are unchanged.
  EXPECT_EQ(listed(""), (Strings{"GitHub", "Grafana"}));
  EXPECT_EQ(folderListed(), Strings{"GitHub"});
  EXPECT_EQ(discarded_tabs_, Strings{});
}

TEST_F(ServerSecretEditingTest, theReturnedSecretUpdatesOnlyWhatItCarriesAndPrefersPOLICYID) {
  const auto stored = [&](std::int64_t id) {
    const auto found = db_.fetchRecords<store::Secrets>(
        {.predicate = store::Predicate::equals("secretId", id), .limit = 1, .offset = 0});
    return found && !found->empty() ? std::optional(found->front()) : std::nullopt;
  };

  // With both keys present, "POLICYID" 7 wins over "policyid" 9.
  EXPECT_TRUE(editing_->upsertSecret(
      {{"secretid", "2001"}, {"secretname", "GitHub org"}, {"POLICYID", "7"}, {"policyid", "9"}}));
  auto github = stored(2001).value();
  EXPECT_EQ(github.secret_name, "GitHub org");
  EXPECT_EQ(github.policyId, 7);
  // What the reply did not carry stays as it was.
  EXPECT_EQ(github.tags, "dev");
  EXPECT_TRUE(github.is_favorite);
  EXPECT_EQ(github.secret_urls, R"({"urls":["https://github.com/login"]})");

  // With only "policyid", its value 9 is stored.
  EXPECT_TRUE(editing_->upsertSecret({{"secretid", "2001"}, {"policyid", "9"}}));
  EXPECT_EQ(stored(2001).value().policyId, 9);

  // An id not in the store is inserted and found by the index.
  EXPECT_TRUE(editing_->upsertSecret(
      {{"secretid", "3100"}, {"secretname", "New one"}, {"isfavourites", false}}));
  EXPECT_EQ(stored(3100).value().secret_name, "New one");
  EXPECT_EQ(listed("new"), Strings{"New one"});

  // A reply that names no secret stores nothing.
  for (const util::Json& returned :
       {util::Json{{"secretname", "Nameless"}}, util::Json{{"secretid", 3101}},
        util::Json{{"secretid", "31x"}}}) {
    EXPECT_FALSE(editing_->upsertSecret(returned)) << returned;
  }
  // Three records: 2001, 2005 and the inserted 3100.
  EXPECT_EQ(db_.countRecords(store::Entity::Secrets), 3);
}

}  // namespace
}  // namespace extension
