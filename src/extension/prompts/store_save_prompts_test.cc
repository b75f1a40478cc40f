/*
 * Exercises the prompts against a real store in a temporary directory and a fake browser, checking
 * the exact messages each page received. It covers the choice between no prompt, the save frame
 * and the credential check, the frames' form data and keys, and how kept prompts follow a tab.
 */
#include "extension/prompts/store_save_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using util::Json;

// The prompts over a store filled as the vault load fills it: two secrets, a never-save list
// with a site's URL and a bare host, the add form's policy usage.
class StoreSavePromptsTest : public ::testing::Test {
 protected:
  StoreSavePromptsTest() {
    std::vector<store::Secrets> secrets;
    // Two secrets whose URLs lie on different sites, so a domain can match one and not the other.
    for (const auto& [id, name, url] : {std::tuple{1, "Webmail", "https://mail.example.com/login"},
                                        {2, "Bank", "https://www.bank.com"}}) {
      store::Secrets s;
      s.secretId = id;
      s.secret_name = name;
      s.secret_urls = std::string(R"({"urls":[")") + url + R"("]})";
      // An opaque value that must come back unchanged in the savedSecrets output.
      s.secretData = "ZW5jcnlwdGVk";
      secrets.push_back(s);
    }
    EXPECT_TRUE(db_.replaceRecords(secrets));
    // A full URL on a www host, a bare host with capitals, and an entry with no URL to check that
    // it is skipped.
    EXPECT_TRUE(db_.replaceRecords(
        std::vector<store::NeverSaveUrls>{{.id = 1, .url = "https://www.harborbank.example/login"},
                                          {.id = 2, .url = "Never.Example"},
                                          {.id = 3, .url = std::nullopt}}));
    EXPECT_TRUE(db_.setSetting("data_loaded", "true"));
    // The add form carries this setting, so it shows up in every populate message.
    EXPECT_TRUE(db_.setSetting("policy_usage", "enforce"));
    // Unlocks with keys that sendFrameKey later echoes: the master key for own secrets and the org
    // key for shared ones.
    session_.unlock("master-key", "org-key");
  }

  // What the pages got since the last call: "page name payload" each.
  std::vector<std::string> sent() {
    std::vector<std::string> lines;
    for (const auto& d : browser_.dispatches) {
      lines.push_back(d.page + " " + d.name +
                      (d.user_info ? " " + util::dumpCompact(*d.user_info) : ""));
    }
    // Clearing here lets each call report only what was sent since the previous one.
    browser_.dispatches.clear();
    return lines;
  }

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  store::KvDB db_{dir_.path(), log_};
  store::SecretQuery secrets_{db_, nullptr};
  store::ReferenceQuery reference_{db_, log_};
  SessionState session_;
  testing_support::FakeBrowser browser_;
  // Page p1 belongs to tab t1 and is the target of every direct call.
  platform::Page page_ = browser_.page("p1", "t1");
  StoreSavePrompts prompts_{{session_, db_, secrets_, reference_, log_}};
};

TEST_F(StoreSavePromptsTest, enteredCredentialsLeadToTheSaveOrTheUpdatePromptOrToNothing) {
  const struct {
    std::string what;
    std::optional<std::string> save_prompt;
    std::string domain;
    std::string expected;  // "" for nothing
  } cases[] = {
      {"prompts never switched on", std::nullopt, "fresh.example", ""},
      {"prompts switched off", "false", "fresh.example", ""},
      {"only \"true\" switches them on", "TRUE", "fresh.example", ""},
      {"a never-save URL on the site", "true", "harborbank.example", ""},
      {"a never-save URL, www. and case aside", "true", "WWW.harborbank.example", ""},
      {"a never-save host", "true", "never.example", ""},
      {"no stored secret: the save prompt with the payload unchanged", "true", "fresh.example",
       R"(p1 saveSecretFrame {"domain":"fresh.example","username":"ada","password":"pw"})"},
      {"a subdomain of a never-save site is another site", "true", "id.harborbank.example",
       R"(p1 saveSecretFrame {"domain":"id.harborbank.example","username":"ada","password":"pw"})"},
      {"a stored secret of the site", "true", "bank.com",
       R"(p1 checkEnteredCredentials {"newData":{"domain":"bank.com","username":"ada",)"
       R"("password":"pw"},"savedSecrets":[{"secret_name":"Bank","secretId":"2","is_shared":false,)"
       R"("secret_urls":"{\"urls\":[\"https://www.bank.com\"]}","secretData":"ZW5jcnlwdGVk",)"
       R"("secret_type_id":"0"}]})"},
  };
  for (const auto& c : cases) {
    // A case without a value keeps the previous setting, so the first case runs with the setting
    // never written and later cases inherit "true".
    if (c.save_prompt) {
      ASSERT_TRUE(db_.setSetting("save_prompt", *c.save_prompt));
    }
    prompts_.saveOrUpdateSecret(
        page_, Json{{"domain", c.domain}, {"username", "ada"}, {"password", "pw"}});
    const auto lines = sent();
    // Each case expects at most one message.
    EXPECT_EQ(lines, c.expected.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.expected})
        << c.what;
  }

  // Locking stops the prompts even with the setting on and a fresh domain.
  session_.lock();
  prompts_.saveOrUpdateSecret(page_, Json{{"domain", "fresh.example"}});
  EXPECT_TRUE(sent().empty());
}

TEST_F(StoreSavePromptsTest, theFramesGetTheAddFormAndTheKeyToEncryptWith) {
  prompts_.saveFrameLoaded(page_, Json{{"username", "ada"}});
  prompts_.saveFrameLoaded(page_, std::nullopt);
  // Only newSecret and secret are forwarded; other is dropped.
  prompts_.updateFrameLoaded(
      page_,
      Json{{"newSecret", {{"password", "new"}}}, {"secret", {{"secretId", "2"}}}, {"other", 1}});
  // A null secret is left out, so the form goes alone.
  prompts_.updateFrameLoaded(page_, Json{{"secret", nullptr}});
  EXPECT_EQ(
      sent(),
      (std::vector<std::string>{
          R"(p1 populateSavePropmtData {"policy_usage":"enforce","newSecret":{"username":"ada"}})",
          R"(p1 populateSavePropmtData {"policy_usage":"enforce"})",
          R"(p1 populateUpdateFrame {"policy_usage":"enforce","newSecret":{"password":"new"},)"
          R"("secret":{"secretId":"2"}})",
          R"(p1 populateUpdateFrame {"policy_usage":"enforce"})"}));

  // Save with not shared picks the master key and the SS message; update with shared picks the org
  // key and the US message.
  prompts_.sendFrameKey(page_, SavePrompts::Frame::save, false);
  prompts_.sendFrameKey(page_, SavePrompts::Frame::update, true);
  EXPECT_EQ(sent(),
            (std::vector<std::string>{R"(p1 getSecretDetailsFromSSFrame {"key":"master-key"})",
                                      R"(p1 getSecretDetailsFromUSFrame {"key":"org-key"})"}));
  session_.lock();
  prompts_.sendFrameKey(page_, SavePrompts::Frame::save, false);
  prompts_.saveFrameLoaded(page_, Json::object());
  EXPECT_TRUE(sent().empty());
}

TEST_F(StoreSavePromptsTest, aKeptPromptIsShownOnEachPageOfItsTabUntilClosed) {
  // Tab t1 lists p2 and f2, but only p2 receives the prompt in the expected output.
  browser_.pages_of_tab["t1"] = {"p2", "f2"};
  browser_.pages_of_tab["t2"] = {"q1"};
  const auto tab = browser_.tab("t1");
  prompts_.storePendingPrompt(tab, Json{{"username", "ada"}});
  prompts_.showPendingPrompt(tab);
  // Tab t2 has no kept prompt, so nothing is sent to q1.
  prompts_.showPendingPrompt(browser_.tab("t2"));
  browser_.pages_of_tab["t1"] = {"p3"};
  // The prompt is still kept after being shown, so the tab's next page p3 gets it too.
  prompts_.showPendingPrompt(tab);
  EXPECT_EQ(sent(), (std::vector<std::string>{R"(p2 loadSaveUpdateFrame {"username":"ada"})",
                                              R"(p3 loadSaveUpdateFrame {"username":"ada"})"}));

  prompts_.discardPendingPrompt(tab);
  prompts_.showPendingPrompt(tab);
  prompts_.storePendingPrompt(tab, Json{{"username", "bob"}});
  // Storing none erases the kept prompt, like discarding it.
  prompts_.storePendingPrompt(tab, std::nullopt);
  prompts_.showPendingPrompt(tab);
  prompts_.storePendingPrompt(tab, Json{{"username", "eve"}});
  // forgetAll removes the prompts of every tab.
  prompts_.forgetAll();
  prompts_.showPendingPrompt(tab);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace extension
