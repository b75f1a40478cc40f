/*
 * Tests StoreInPageMenu over a real key-value store seeded with one secret type and three secrets:
 * Mail with stored data, Shop without data, and an access-controlled secret. Field filling runs
 * through the real secret-details path to an API client whose HTTP requests the test holds and
 * answers by hand. The helpers read what the fake browser recorded: answer expects at most one
 * dispatch and renders it as the name plus the compact payload, and menuFor lists the secret names
 * in a context-menu reply. Each helper clears the recorded dispatches, so the next call starts
 * from none.
 */
#include "extension/menu/store_in_page_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "extension/details/store_secret_details.h"
#include "platform/main_loop.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/held_http_client.h"
#include "support/recording_log.h"
#include "support/settable_reachability.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using Strings = std::vector<std::string>;

store::Secrets secret(std::int64_t id, std::string name, std::string url) {
  store::Secrets s;
  s.secretId = id;
  s.secret_name = std::move(name);
  s.secret_type_id = 1;
  // Every secret made here has type 1, the one type the fixture seeds, and a single URL inside a
  // JSON "urls" list.
  s.secret_urls = R"({"urls":[")" + url + R"("]})";
  return s;
}

// The in-page menu over a real store, with the real secret details behind the field filling;
// the server, asked only for an access-controlled secret, is answered by the test.
class StoreInPageMenuTest : public ::testing::Test {
 protected:
  StoreInPageMenuTest() {
    auth_.token = "tok";
    EXPECT_TRUE(db_.setSetting("data_loaded", "true"));
    EXPECT_TRUE(db_.replaceRecords(std::vector<store::SecretTypes>{
        {.id = "1", .name = "Web account", .status = true, .fields = kFields}}));
    auto mail = secret(1, "Mail", "https://mail.example.com/login");
    mail.secretData = "bWFpbA==";
    auto shop = secret(2, "Shop", "https://www.example.com");
    auto controlled = secret(3, "Vault root", "https://vault.example.org");
    // This flag makes the fill fetch details from the server instead of reading the record, as the
    // last test shows.
    controlled.accesss_ctrl_configured = true;
    EXPECT_TRUE(db_.replaceRecords(std::vector<store::Secrets>{mail, shop, controlled}));
  }

  // The one message the page got: "name payload".
  std::string answer() {
    EXPECT_LE(browser_.dispatches.size(), 1U);
    if (browser_.dispatches.empty()) {
      return "";
    }
    const auto d = browser_.dispatches.back();
    browser_.dispatches.clear();
    // A dispatch without a payload renders as its name alone.
    return d.name + (d.user_info ? " " + util::dumpCompact(*d.user_info) : "");
  }

  // The names of the secrets "populateContextMenuData" listed.
  Strings menuFor(const InPageMenu::MenuQuery& query) {
    menu_.sendContextMenuData(page_, query);
    Strings names;
    // An unanswered request shows as the single entry "no answer", so it stays distinct from an
    // empty list of secrets.
    if (browser_.dispatches.empty()) {
      return {"no answer"};
    }
    const auto payload = browser_.dispatches.back().user_info.value();
    browser_.dispatches.clear();
    for (const auto& entry : payload.value("secrets", util::Json::array())) {
      names.push_back(entry.value("secretname", ""));
    }
    return names;
  }

  const util::Json kFields =
      util::Json::parse(R"([{"name":"username"},{"name":"password","type":"password"}])");

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  // Members are built in declaration order, so each one comes after everything it is handed a
  // reference to; reordering them would pass references to objects not yet built.
  store::KvDB db_{dir_.path(), log_};
  store::SecretQuery secrets_{db_, nullptr};
  store::ReferenceQuery reference_{db_, log_};
  platform::MainLoop loop_;
  testing_support::FakeNerovaAuth auth_;
  testing_support::HeldHttpClient http_;
  testing_support::SettableReachability reachability_;
  SessionState session_;
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, "https://api.test"};
  StoreSecretDetails details_{{db_, reference_, api_, loop_, log_}};
  testing_support::FakeBrowser browser_;
  platform::Page page_ = browser_.page("p1", "t1");
  // The details lookup forwards to the real StoreSecretDetails, so both stored and server-fetched
  // data reach the menu.
  StoreInPageMenu menu_{
      {.db = db_,
       .secrets = secrets_,
       .reference = reference_,
       .secret_details = [this](const std::string& id,
                                auto done) { details_.fetchSecretDetails(id, std::move(done)); },
       .log = log_}};
};

TEST_F(StoreInPageMenuTest, theMenuListsTheDomainOrWithSubdomainsTheParentDomain) {
  const InPageMenu::MenuQuery query{.domain = "mail.example.com",
                                    .parent_domain = "example.com",
                                    .url = "https://mail.example.com/login",
                                    .pointer = std::nullopt};
  // The setting persists from case to case, so the order matters: the absent case runs before any
  // value is written, and "TRUE" and "" then show that only the exact lowercase words are
  // accepted.
  const struct {
    std::optional<std::string> setting;
    Strings listed;
  } cases[] = {
      {std::nullopt, {"Mail"}}, {"false", {"Mail"}}, {"true", {"Mail", "Shop"}},
      {"TRUE", {"no answer"}},  {"", {"no answer"}},
  };
  for (const auto& c : cases) {
    if (c.setting) {
      ASSERT_TRUE(db_.setSetting("autofill_subdomains", *c.setting));
    }
    EXPECT_EQ(menuFor(query), c.listed) << c.setting.value_or("absent");
  }
}

TEST_F(StoreInPageMenuTest, theMenuAnswersWithThePointerWhenItCameAndWithoutSecretsWhenNoneMatch) {
  // "none.example" matches no secret, so the reply lacks "secrets" but still carries the pointer
  // when one came.
  menu_.sendContextMenuData(page_, {.domain = "none.example",
                                    .parent_domain = "none.example",
                                    .url = "https://none.example/",
                                    .pointer = util::Json{{"x", 3}, {"y", 9}}});
  EXPECT_EQ(answer(), R"(populateContextMenuData {"pointer":{"x":3,"y":9},)"
                      R"("parentDomain":"none.example","url":"https://none.example/"})");
  menu_.sendContextMenuData(page_, {.domain = "none.example",
                                    .parent_domain = "none.example",
                                    .url = "https://none.example/",
                                    .pointer = std::nullopt});
  EXPECT_EQ(answer(), R"(populateContextMenuData {"parentDomain":"none.example",)"
                      R"("url":"https://none.example/"})");
}

TEST_F(StoreInPageMenuTest, aSubMenuListsTheTypesFieldsAndAnswersTheUrlAsFrameurl) {
  const util::Json entry{{"secretid", "1"}, {"secretname", "Mail"}};
  menu_.sendSubMenuData(page_, {.secret = entry, .account_type = "1", .url = "https://f.example/"});
  EXPECT_EQ(answer(), R"(loadSubMenuData {"secret":{"secretid":"1","secretname":"Mail"},)"
                      R"("fields":)" +
                          util::dumpCompact(kFields) + R"(,"frameurl":"https://f.example/"})");
  // Type 99 is not seeded, so "fields" is left out; with no url there is no "frameurl"; the bare
  // string secret comes back unchanged.
  menu_.sendSubMenuData(page_, {.secret = "1", .account_type = "99", .url = std::nullopt});
  EXPECT_EQ(answer(), R"(loadSubMenuData {"secret":"1"})");
}

TEST_F(StoreInPageMenuTest, aFieldIsFilledWithTheSecretsDataAndTheRequestsKeys) {
  // "other" is not one of the three copied keys, so it never reaches the page.
  menu_.fillSpecificField(page_, {{"secretId", "1"},
                                  {"fieldName", "password"},
                                  {"frameurl", "https://mail.example.com/login"},
                                  {"is_shared", false},
                                  {"other", "x"}});
  EXPECT_EQ(answer(), R"(fillSpecificField {"secretData":"bWFpbA==","is_shared":false,)"
                      R"("fieldName":"password","frameurl":"https://mail.example.com/login"})");

  // Shop has no stored data, so only the copied fieldName comes back.
  menu_.fillSpecificField(page_, {{"secretId", "2"}, {"fieldName", "username"}});
  EXPECT_EQ(answer(), R"(fillSpecificField {"fieldName":"username"})");

  // Under access control the stored record holds no usable data: the server's details do,
  // while the secret is checked out.
  menu_.fillSpecificField(page_, {{"secretId", "3"}, {"fieldName", "password"}});
  // Nothing is sent until the held details request is answered.
  EXPECT_EQ(answer(), "");
  ASSERT_EQ(http_.requests.size(), 1U);
  // The details' SECRETS entry is itself a JSON string that holds the secret data.
  http_.answerLast(util::dumpCompact(
      {{"operation",
        {{"result", {{"status", "success"}}},
         {"details", {{"SECRETS", R"({"secretid":"3","secretData":"cm9vdA=="})"}}}}}}));
  EXPECT_EQ(answer(), R"(fillSpecificField {"secretData":"cm9vdA==","fieldName":"password"})");

  // A secret that is not stored is not answered.
  menu_.fillSpecificField(page_, {{"secretId", "404"}, {"fieldName", "password"}});
  EXPECT_EQ(answer(), "");
}

}  // namespace
}  // namespace extension
