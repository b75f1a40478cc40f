/*
 * Drives StoreSecretListing against a real KvDB in a temporary directory, with a fake browser for
 * page messages, a recording popup and log, and a server stub that only queues folder requests.
 * Each test seeds the store through loadVault or direct record writes, calls one of the listing's
 * entry points, and inspects the one message the page or popup got, including its key order.
 * Folder fetches are answered by invoking the queued callbacks by hand, so a reply's timing and
 * content are set by the test. Stored folder lists go through the real VaultStoreWriter.
 */
#include "extension/lists/store_secret_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extension/vault/vault_store_writer.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

// Captures every popup message with its name and payload, in order, so tests can check both which
// message was sent and that at most one was.
class RecordingPopup final : public PopupMessenger {
 public:
  struct Message {
    std::string name;
    Payload data;
  };
  void sendPopupMessage(std::string_view name, const Payload& data) override {
    messages.push_back({std::string(name), data});
  }
  std::vector<Message> messages;
};

// Builds a secret whose URL list is the JSON object {"urls":[url]}, the form the store's domain
// matching reads; favorite drives the "favorites" filter.
store::Secrets secret(std::int64_t id, std::string name, std::string url, bool favorite = false) {
  store::Secrets s;
  s.secretId = id;
  s.secret_name = std::move(name);
  s.secret_urls = R"({"urls":[")" + url + R"("]})";
  s.is_favorite = favorite;
  return s;
}

// The key-order checks below compare this vector element by element, so they assert the order
// items() yields, not only which keys are present.
std::vector<std::string> keysOf(const util::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) {
    keys.push_back(key);
  }
  return keys;
}

// Collects each entry's "secretname" under `key`; at() throws if the key or a name is missing,
// which fails the test rather than passing silently.
std::vector<std::string> namesOf(const util::Json& reply, std::string_view key = "secrets") {
  std::vector<std::string> names;
  for (const auto& entry : reply.at(key)) {
    names.push_back(entry.at("secretname"));
  }
  return names;
}

using Strings = std::vector<std::string>;

// Members are built in declaration order: db_ needs dir_ and log_, the index and queries need db_,
// and requests_ must exist before listing_'s stub captures this.
class StoreSecretListingTest : public ::testing::Test {
 protected:
  // A loaded vault: settings as the vault load leaves them, two secret types, five secrets.
  void loadVault() {
    // Sorted by name regardless of case the five secrets run Bank, Example shop, mail relay, Not
    // example, Webmail; with two per page that gives pages 0, 1 and 2 of sizes 2, 2 and 1.
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::Secrets>{
        secret(1, "Webmail", "https://mail.example.com", true),
        secret(2, "Example shop", "https://shop.example.com"),
        secret(3, "Bank", "https://bank.com", true),
        secret(4, "mail relay", "https://relay.example.org"),
        secret(5, "Not example", "https://notexample.com"),
    }));
    // Card is given second yet is expected first in "secretTypes", so the reply's type order does
    // not follow insertion.
    ASSERT_TRUE(db_.replaceRecords(std::vector<store::SecretTypes>{
        {.id = "2", .name = "Web", .status = true, .fields = util::Json::array()},
        {.id = "1", .name = "Card", .status = true, .fields = util::Json::array()}}));
    // data_loaded marks the vault as loaded; without it the lists have nothing to show.
    // secrets_per_page becomes the reply's "limit" and insecure_page_prompt the frame list's
    // "preventInsecurePrompt".
    for (const auto& [name, value] : {std::pair{"data_loaded", "true"},
                                      {"secrets_per_page", "2"},
                                      {"ALLOW_ADD_SECRETS", "true"},
                                      {"ALLOW_SHARING_SECRETS", "false"},
                                      {"insecure_page_prompt", "true"}}) {
      ASSERT_TRUE(db_.setSetting(name, value));
    }
  }

  Requester page() { return Requester::forPage(browser_.page("p1", "t1")); }
  Requester popup() { return Requester::forPopup(popup_); }

  // The one message the page got.
  const testing_support::FakeBrowser::Dispatch& only() {
    // Flags a wrong count but still returns a usable reference: an empty static dispatch when
    // nothing was sent, so callers never read front() of an empty vector.
    EXPECT_EQ(browser_.dispatches.size(), 1U);
    if (browser_.dispatches.empty()) {
      static const testing_support::FakeBrowser::Dispatch kNone{};
      return kNone;
    }
    return browser_.dispatches.front();
  }

  testing_support::TempDir dir_;
  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  RecordingPopup popup_;
  store::KvDB db_{dir_.path(), log_};
  store::SecretSearchIndex index_{db_};
  store::SecretQuery secrets_{db_, &index_};
  store::ReferenceQuery reference_{db_, log_};
  std::vector<std::pair<std::string, std::function<void(std::optional<util::Json>)>>> requests_;
  StoreSecretListing listing_{
      {.db = db_,
       .secrets = secrets_,
       .reference = reference_,
       .log = log_,
       .request_folder_secrets = [this](const std::string& id,
                                        auto done) { requests_.emplace_back(id, std::move(done)); },
       .store_folder_secrets =
           [this](const util::Json& list) {
             return VaultStoreWriter(db_, log_).storeFolderSecrets(list);
           }}};
};

// Search "MAIL" matches regardless of case; of its matches only Webmail is a favorite, so a count
// of 1 shows the filter survived alongside the search.
TEST_F(StoreSecretListingTest, aPagesListKeepsItsFilterAndCarriesThePageData) {
  loadVault();
  listing_.sendSecretsPage(page(), {.offset = 0, .search = "MAIL", .filter = "favorites"});

  const auto& sent = only();
  EXPECT_EQ(sent.name, "populateSecrets");
  ASSERT_TRUE(sent.user_info);
  EXPECT_EQ(keysOf(*sent.user_info), (Strings{"secrets", "count", "offSet", "secretTypes", "limit",
                                              "ALLOW_ADD_SECRETS", "ALLOW_SHARING_SECRETS"}));
  EXPECT_EQ(namesOf(*sent.user_info), Strings{"Webmail"}) << "the filter is not dropped";
  EXPECT_EQ((*sent.user_info)["count"], 1);
  EXPECT_EQ((*sent.user_info)["offSet"], 0);
  EXPECT_EQ((*sent.user_info)["limit"], 2);
  EXPECT_EQ((*sent.user_info)["ALLOW_ADD_SECRETS"], "true");
  EXPECT_EQ((*sent.user_info)["secretTypes"][0]["name"], "Card");
}

// The popup's replies carry no "limit"; a page with no match gets no message, while the popup
// still gets its offset.
TEST_F(StoreSecretListingTest, pagesAndThePopupAnswerTheirListsEachInTheirOwnWay) {
  loadVault();
  struct Case {
    const char* what;
    std::function<void()> ask;
    // The page's or the popup's one message, as compact JSON.
    std::string expected;
  };
  // The offset is a page number, not an item index: offset 1 with two per page skips Bank and
  // Example shop, offset 2 leaves only Webmail, and -4 is clamped to page 0.
  const Case cases[] = {
      {"page, page 1 of 2-secret pages",
       [&] { listing_.sendSecretsPage(page(), {.offset = 1, .search = {}, .filter = {}}); },
       R"(populateSecrets ["mail relay","Not example"] count 5 offSet 1 limit 2)"},
      {"page, a negative page is the first",
       [&] { listing_.sendSecretsPage(page(), {.offset = -4, .search = {}, .filter = {}}); },
       R"(populateSecrets ["Bank","Example shop"] count 5 offSet 0 limit 2)"},
      {"page, without an offset: every match, no offSet",
       [&] { listing_.sendSecretsPage(page(), {.offset = {}, .search = "mail", .filter = {}}); },
       R"(populateSecrets ["mail relay","Webmail"] count 2 offSet - limit 2)"},
      {"page, first page", [&] { listing_.sendFirstPage(page()); },
       R"(populateSecrets ["Bank","Example shop"] count 5 offSet 0 limit 2)"},
      {"popup, page 2, no limit",
       [&] { listing_.sendSecretsPage(popup(), {.offset = 2, .search = {}, .filter = {}}); },
       R"(populateSecrets ["Webmail"] count 5 offSet 2 limit -)"},
      {"popup, no match: only the offset",
       [&] { listing_.sendSecretsPage(popup(), {.offset = 3, .search = "zzz", .filter = {}}); },
       R"(populateSecrets {"offSet":3})"},
      {"popup, first page", [&] { listing_.sendFirstPage(popup()); },
       R"(populateSecrets ["Bank","Example shop"] count 5 offSet 0 limit -)"},
      {"page, no match: nothing",
       [&] { listing_.sendSecretsPage(page(), {.offset = 0, .search = "zzz", .filter = {}}); }, ""},
  };
  // Each case starts from empty message lists so only its own reply is compared.
  for (const auto& c : cases) {
    browser_.dispatches.clear();
    popup_.messages.clear();
    c.ask();
    std::string got;
    std::optional<util::Json> payload;
    std::string name;
    // A page dispatch is read before a popup message; the check at the end of the loop guarantees
    // there was never both.
    if (!browser_.dispatches.empty()) {
      name = browser_.dispatches.front().name;
      payload = browser_.dispatches.front().user_info;
    } else if (!popup_.messages.empty()) {
      name = popup_.messages.front().name;
      payload = popup_.messages.front().data;
    }
    // A reply with secrets is reduced to names, count, offSet and limit, with "-" for an absent
    // entry; any other payload is dumped whole, and no message at all leaves `got` empty, matching
    // the expected "".
    if (payload && payload->contains("secrets")) {
      got = name + " " + util::dumpCompact(util::Json(namesOf(*payload))) + " count " +
            util::dumpCompact((*payload)["count"]) + " offSet " +
            (payload->contains("offSet") ? util::dumpCompact((*payload)["offSet"]) : "-") +
            " limit " + (payload->contains("limit") ? util::dumpCompact((*payload)["limit"]) : "-");
    } else if (payload) {
      got = name + " " + util::dumpCompact(*payload);
    }
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_LE(browser_.dispatches.size() + popup_.messages.size(), 1U) << c.what;
  }
  // The page case without a match logs this console line instead of sending anything.
  EXPECT_TRUE(log_.contains("No Secrets"));
}

// No loadVault, so data_loaded is unset: of the three calls only the popup's first page is
// answered, with just {"offSet":0}, and the log holds exactly two "No Secrets" lines.
TEST_F(StoreSecretListingTest, beforeTheVaultIsLoadedPagesGetNothingAndThePopupAnOffset) {
  listing_.sendFirstPage(page());
  listing_.sendFirstPage(popup());
  listing_.sendSecretsPage(popup(), {.offset = {}, .search = {}, .filter = {}});
  EXPECT_TRUE(browser_.dispatches.empty());
  ASSERT_EQ(popup_.messages.size(), 1U);
  EXPECT_EQ(util::dumpCompact(popup_.messages[0].data.value()), R"({"offSet":0})");
  EXPECT_EQ(log_.lines, Strings(2, "No Secrets"));
}

TEST_F(StoreSecretListingTest, theFrameListHoldsTheSecretsOfThePagesDomain) {
  loadVault();
  listing_.sendSecretsForFrame(
      page(), {.domain = "example.com", .search = {}, .frameurl = "https://mail.example.com/x"});
  listing_.sendSecretsForFrame(page(), {.domain = "example.com", .search = "SHOP", .frameurl = {}});
  listing_.sendSecretsForFrame(page(), {.domain = "ank.com", .search = {}, .frameurl = {}});
  listing_.sendSecretsForFrame(page(), {.domain = {}, .search = {}, .frameurl = {}});

  ASSERT_EQ(browser_.dispatches.size(), 4U);
  for (const auto& sent : browser_.dispatches) {
    EXPECT_EQ(sent.name, "show_secrets_list_for_frame");
  }
  // The first call gives a frame URL and it is echoed back in "frameurl".
  const util::Json& first = browser_.dispatches[0].user_info.value();
  EXPECT_EQ(keysOf(first),
            (Strings{"isLoggedIn", "secretnames", "frameurl", "preventInsecurePrompt"}));
  EXPECT_EQ(namesOf(first, "secretnames"), (Strings{"Example shop", "Webmail"}));
  EXPECT_EQ(first["frameurl"], "https://mail.example.com/x");
  EXPECT_EQ(first["preventInsecurePrompt"], "true");
  EXPECT_EQ(namesOf(browser_.dispatches[1].user_info.value(), "secretnames"),
            Strings{"Example shop"});
  // With no match the reply keeps only "isLoggedIn" and "preventInsecurePrompt", dropping both
  // "secretnames" and "frameurl".
  EXPECT_EQ(util::dumpCompact(browser_.dispatches[2].user_info.value()),
            R"({"isLoggedIn":true,"preventInsecurePrompt":"true"})");
  // No domain: domain matching adds nothing, and every secret is listed.
  EXPECT_EQ(namesOf(browser_.dispatches[3].user_info.value(), "secretnames").size(), 5U);
}

// The folder list has no paging: the popup gets all three entries with "offSet" 0 although it sent
// no offset, and its keys differ from a page list's (limit before secretTypes, no
// ALLOW_ADD_SECRETS).
TEST_F(StoreSecretListingTest, theFolderBeingViewedIsListedWithoutPaging) {
  loadVault();
  // These records carry only an id and a name, which is all the folder list needs here.
  std::vector<store::FolderSecrets> folder;
  for (int i = 0; i < 3; ++i) {
    store::FolderSecrets s;
    s.secretId = 10 + i;
    s.secret_name = "f" + std::to_string(i);
    folder.push_back(s);
  }
  ASSERT_TRUE(db_.replaceRecords(folder));

  listing_.sendCurrentFolderSecrets(popup(), {.offset = {}, .search = {}, .filter = "all"});
  // Search "none" matches nothing: the reply is then only the sent offset, or an empty object when
  // no offset was sent.
  listing_.sendCurrentFolderSecrets(page(), {.offset = 4, .search = "none", .filter = {}});
  listing_.sendCurrentFolderSecrets(page(), {.offset = {}, .search = "none", .filter = {}});

  ASSERT_EQ(popup_.messages.size(), 1U);
  const util::Json& listed = popup_.messages[0].data.value();
  EXPECT_EQ(popup_.messages[0].name, "populateFolderSecrets");
  EXPECT_EQ(keysOf(listed), (Strings{"secrets", "count", "offSet", "limit", "secretTypes",
                                     "ALLOW_SHARING_SECRETS"}));
  EXPECT_EQ(namesOf(listed), (Strings{"f0", "f1", "f2"}));
  EXPECT_EQ(listed["offSet"], 0);
  ASSERT_EQ(browser_.dispatches.size(), 2U);
  EXPECT_EQ(util::dumpCompact(browser_.dispatches[0].user_info.value()), R"({"offSet":4})");
  EXPECT_EQ(util::dumpCompact(browser_.dispatches[1].user_info.value()), "{}");
}

// The stub only records each request, so the three fetches stay pending until their callbacks are
// invoked below, in any order the test picks.
TEST_F(StoreSecretListingTest, aFolderFromTheServerReplacesTheFolderBeingViewed) {
  loadVault();
  listing_.fetchFolderSecrets(page(), "17");
  listing_.fetchFolderSecrets(popup(), "18");
  listing_.fetchFolderSecrets(page(), "19");
  ASSERT_EQ(requests_.size(), 3U);
  EXPECT_EQ(requests_[0].first, "17");

  // The entry whose secretid is not a number is dropped, leaving two stored records and two listed
  // names; "isshared":"YES" comes back as the boolean true.
  requests_[0].second(util::parseJson(R"({"data":[
      {"secretid":"40","secretname":"zeta","accounttype":"2","isshared":"YES"},
      {"secretid":"41","secretname":"Alpha","secretmultipleurl":["https://a.example.com"]},
      {"secretid":"not a number","secretname":"skipped"}]})"));
  ASSERT_EQ(browser_.dispatches.size(), 1U);
  const util::Json& reply = browser_.dispatches[0].user_info.value();
  EXPECT_EQ(browser_.dispatches[0].name, "loadFolderSecrets");
  EXPECT_EQ(keysOf(reply), (Strings{"secrets", "count", "offSet", "limit", "secretTypes",
                                    "ALLOW_SHARING_SECRETS"}));
  // Alpha before zeta: the order ignores case.
  EXPECT_EQ(namesOf(reply), (Strings{"Alpha", "zeta"}));
  EXPECT_EQ(reply["secrets"][1]["isshared"], true);
  EXPECT_EQ(reply["offSet"], 0);
  EXPECT_EQ(db_.countRecords(store::Entity::FolderSecrets), 2);

  // An empty folder is answered without a payload; a failed request is not answered.
  requests_[1].second(util::parseJson(R"({"data":[]})"));
  ASSERT_EQ(popup_.messages.size(), 1U);
  EXPECT_EQ(popup_.messages[0].name, "loadFolderSecrets");
  EXPECT_EQ(popup_.messages[0].data, std::nullopt);
  EXPECT_EQ(db_.countRecords(store::Entity::FolderSecrets), 0);
  // A failed request (no details) sends nothing: the page's single dispatch from the first reply
  // is still the only one.
  requests_[2].second(std::nullopt);
  EXPECT_EQ(browser_.dispatches.size(), 1U);
}

// Without request_folder_secrets the fetch is logged and unanswered; this SecretQuery also has no
// search index.
TEST(StoreSecretListingWithoutServerTest, saysThatThereIsNoServerToAsk) {
  const testing_support::TempDir temp;
  const auto& dir = temp.path();
  testing_support::FakeBrowser browser;
  testing_support::RecordingLog log;
  store::KvDB db(dir, log);
  store::SecretQuery secrets(db, nullptr);
  store::ReferenceQuery reference(db, log);
  StoreSecretListing listing({.db = db, .secrets = secrets, .reference = reference, .log = log});
  listing.fetchFolderSecrets(Requester::forPage(browser.page("p1", "t1")), "17");
  EXPECT_TRUE(browser.dispatches.empty());
  EXPECT_TRUE(log.contains("getFolderSecrets: no server to ask"));
}

}  // namespace
}  // namespace extension
