#include "extension/vault/vault_store_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "extension/api/json_string.h"
#include "extension/vault/vault_record_mapping.h"
#include "store/database.h"
#include "store/kv_db.h"
#include "store/predicate.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

using store::SecretAttributes;

// An OPEN_VAULT reply in the operation paths' envelope.
std::string openVaultReply(const util::Json& details, const std::string& status = "success") {
  return util::dumpCompact(
      {{"operation",
        {{"name", "OPEN_VAULT"}, {"result", {{"status", status}}}, {"details", details}}}});
}

class VaultStoreWriterTest : public ::testing::Test {
 protected:
  template <class Record>
  std::vector<Record> all() {
    return db_.fetchRecords<Record>().value_or(std::vector<Record>{});
  }

  // Every setting as name=value, in store order.
  std::vector<std::string> settings() {
    std::vector<std::string> lines;
    for (const auto& setting : all<store::Settings>()) {
      lines.push_back(setting.name.value_or("") + "=" + setting.value.value_or(""));
    }
    return lines;
  }

  // Adds a trigger through a connection of its own, as another writer of the file could.
  void failInsertsWhen(const std::string& table, const std::string& condition) {
    auto db = store::Database::open(db_.path());
    ASSERT_TRUE(db) << db.error().message;
    ASSERT_TRUE(db->execute("CREATE TRIGGER fail_insert BEFORE INSERT ON \"" + table + "\" WHEN " +
                            condition + " BEGIN SELECT RAISE(ABORT, 'injected'); END"));
  }

  testing_support::TempDir dir_;
  testing_support::RecordingLog log_;
  store::KvDB db_{dir_.path(), log_};
  VaultStoreWriter writer_{db_, log_};
};

// One row of the secret mapping: what the server sends under either key, and what is stored.
struct MappingCase {
  const char* open_vault_key;
  const char* folder_view_key;
  util::Json value;
  std::function<void(SecretAttributes&)> stored;
};

std::vector<MappingCase> mappingCases(platform::Log& log) {
  using S = SecretAttributes;
  const auto unset = [](S&) {};
  return {
      {"SECRETNAME", "secretname", "Mail", [](S& s) { s.secret_name = "Mail"; }},
      {"SECRETNAME", "secretname", 5, unset},
      {"SECRETTYPEID", "accounttype", "12", [](S& s) { s.secret_type_id = 12; }},
      {"SECRETTYPEID", "accounttype", "12a", unset},
      {"SECRETTYPEID", "accounttype", 12, unset},
      {"SECRETDATA", "secretData", "c2VjcmV0", [](S& s) { s.secretData = "c2VjcmV0"; }},
      {"ISSHARED", "isshared", "YES", [](S& s) { s.is_shared = true; }},
      {"ISSHARED", "isshared", "yes", unset},
      {"ISSHARED", "isshared", "NO", unset},
      {"ISSHARED", "isshared", true, unset},
      {"ISSHAREDTOUSERS", "issharedtousers", true, [](S& s) { s.is_shared_to_users = true; }},
      {"ISSHAREDTOUSERS", "issharedtousers", "true", unset},
      {"CLASSIFICATION", "classification", "P", [](S& s) { s.classification = "P"; }},
      {"SECURENOTE", "notes", "note", [](S& s) { s.secureNote = "note"; }},
      {"DESCRIPTION", "description", "Work mail", [](S& s) { s.secret_description = "Work mail"; }},
      {"SECRETLOGO", "logo", "logo.png", [](S& s) { s.secret_logo = "logo.png"; }},
      {"ISFAVOURITE", "isfavourites", true, [](S& s) { s.is_favorite = true; }},
      {"ISFAVOURITE", "isfavourites", 1, unset},
      {"CUSTOMCOLUMN", "customcolumn", "[{\"k\":1}]",
       [](S& s) { s.custom_column = "[{\"k\":1}]"; }},
      {"SECRETURL", "secreturl", "https://mail.example",
       [](S& s) { s.secret_url = "https://mail.example"; }},
      {"TAGS", "tags", "work,mail", [](S& s) { s.tags = "work,mail"; }},
      {"SHARINGLEVEL", "sharinglevel", 3, [](S& s) { s.sharing_level = 3; }},
      {"SHARINGLEVEL", "sharinglevel", -32768, [](S& s) { s.sharing_level = -32768; }},
      {"SHARINGLEVEL", "sharinglevel", 32768, unset},
      {"SHARINGLEVEL", "sharinglevel", 3.0, unset},
      {"SHARINGLEVEL", "sharinglevel", "3", unset},
      {"POLICYID", "policyid", "4", [](S& s) { s.policyId = 4; }},
      {"USERID", "userid", "-1", [](S& s) { s.owner_id = -1; }},
      {"USERID", "userid", "1 001", unset},
      {"SHARINGDIRECTION", "sharingtype", "SHARED_BY_ME",
       [](S& s) { s.sharing_direction = "SHARED_BY_ME"; }},
      {"AUTOLOGIN", "autologon", true, [](S& s) { s.autologin = true; }},
      {"AUTOSUBMIT", "autosubmit", true, [](S& s) { s.autosubmit = true; }},
      {"SECRETURLS",
       "secretmultipleurl",
       {"a", "b"},
       [](S& s) { s.secret_urls = R"({"urls":["a","b"]})"; }},
      {"SECRETURLS", "secretmultipleurl", util::Json::array(),
       [](S& s) { s.secret_urls = R"({"urls":[]})"; }},
      {"SECRETURLS", "secretmultipleurl", {"a", 1}, unset},
      {"SECRETURLS", "secretmultipleurl", "a", unset},
      {"SECRETURLS",
       "secretmultipleurl",
       {"q\"\\/\n\x01 Ärzte"},
       [&log](S& s) {
         s.secret_urls = jsonString({{"urls", {"q\"\\/\n\x01 Ärzte"}}}, log);
       }},
      {"accesssctrlconfigured", "accesssctrlconfigured", "true",
       [](S& s) { s.accesss_ctrl_configured = true; }},
      {"accesssctrlconfigured", "accesssctrlconfigured", "TRUE", unset},
      {"accesssctrlconfigured", "accesssctrlconfigured", true, unset},
      {"requeststatus", "requeststatus", 2, [](S& s) { s.request_status = 2; }},
      {"displayaccctrlicon", "displayaccctrlicon", true,
       [](S& s) { s.display_acc_ctrl_icon = true; }},
      {"accessrequestid", "accessrequestid", "5001", [](S& s) { s.access_request_id = 5001; }},
      {"FILES", "files", "[{\"FILEID\":701}]", [](S& s) { s.files = "[{\"FILEID\":701}]"; }},
      {"CREATIONTIME", "creationtime", 1700000000123,
       [](S& s) { s.creation_time = 1700000000123; }},
      {"CREATIONTIME", "creationtime", "1700000000123", unset},
      {"NOT_MAPPED", "not_mapped", "x", unset},
  };
}

// Each case is one secret of one reply, with its own identifier in front; the store keeps
// records in the order they came.
TEST_F(VaultStoreWriterTest, theSecretMappingStoresEachServerValueByEitherKeyColumn) {
  const auto cases = mappingCases(log_);
  for (const bool folder_view : {false, true}) {
    util::Json secrets = util::Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      secrets.push_back(
          folder_view ? util::Json{{"secretid", id}, {cases[i].folder_view_key, cases[i].value}}
                      : util::Json{{"SECRETID", id}, {cases[i].open_vault_key, cases[i].value}});
    }
    std::vector<SecretAttributes> stored;
    if (folder_view) {
      ASSERT_TRUE(writer_.storeFolderSecrets(secrets));
      for (const auto& record : all<store::FolderSecrets>()) {
        stored.push_back(record);
      }
    } else {
      ASSERT_EQ(writer_.storeOpenVaultReply(openVaultReply({{"SECRETS", secrets}})),
                VaultStoreWriter::VaultOutcome::stored);
      for (const auto& record : all<store::Secrets>()) {
        stored.push_back(record);
      }
    }
    ASSERT_EQ(stored.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SecretAttributes expected;
      expected.secretId = static_cast<std::int64_t>(i + 1);
      cases[i].stored(expected);
      EXPECT_EQ(stored[i], expected)
          << (folder_view ? cases[i].folder_view_key : cases[i].open_vault_key) << " = "
          << cases[i].value.dump();
    }
  }
}

TEST_F(VaultStoreWriterTest, aSecretWhoseOwnIdentifierIsNotDecimalIsSkippedAndOneWithoutIsKept) {
  const util::Json secrets = {{{"SECRETID", "41"}, {"SECRETNAME", "kept"}},
                              {{"SECRETID", "4x"}, {"SECRETNAME", "skipped"}},
                              {{"SECRETID", ""}, {"SECRETNAME", "skipped too"}},
                              {{"SECRETNAME", "no identifier"}},
                              {{"SECRETID", 42}, {"SECRETNAME", "a number is no text"}}};
  writer_.storeOpenVaultReply(openVaultReply({{"SECRETS", secrets}}));
  std::vector<std::string> names;
  for (const auto& secret : all<store::Secrets>()) {
    names.push_back(std::to_string(secret.secretId) + " " + secret.secret_name.value_or(""));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"41 kept", "0 no identifier", "0 a number is no text"}));
}

TEST(DecimalIdTest, onlyPlainDecimalTextWithin64BitsIsAnIdentifier) {
  const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
      {"0", 0},
      {"2001", 2001},
      {"-1", -1},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x1F", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    EXPECT_EQ(store::parseDecimalInteger(text), id) << '"' << text << '"';
  }
}

TEST_F(VaultStoreWriterTest, theFirstLoadSetsTheDefaultsAndLaterLoadsKeepTheUsersChoices) {
  util::Json config = {{"ALLOW_MULTIPLE_URL", "Disabled"},
                       {"INACTIVE_TIMEOUT", "15"},
                       {"ALLOW_ADD_SECRETS", "true"},
                       {"PERSONAL_SECRETS", "false"},
                       {"PASSPHRASE_PASTE", "false"},
                       {"ALLOW_SHARING_SECRETS", "true"},
                       {"SHOW_USER_DEFINED_SECRETTYPE", "true"},
                       {"UNLISTED_SETTING", "x"}};
  writer_.storeOpenVaultReply(openVaultReply({{"USERCONFIG", config}}));
  EXPECT_EQ(settings(),
            (std::vector<std::string>{
                "ALLOW_MULTIPLE_URL=Enabled", "INACTIVE_TIMEOUT=15", "ALLOW_ADD_SECRETS=true",
                "PERSONAL_SECRETS=false", "PASSPHRASE_PASTE=false", "ALLOW_SHARING_SECRETS=true",
                "SHOW_USER_DEFINED_SECRETTYPE=true", "clear_clipboard=30", "save_prompt=true",
                "insecure_page_prompt=true", "autofill_subdomains=true", "secrets_per_page=50",
                "cardView=true", "data_loaded=true"}));

  // The user's own choices, then a second load with changed organisation settings.
  ASSERT_TRUE(db_.setSetting("clear_clipboard", "10"));
  ASSERT_TRUE(db_.setSetting("INACTIVE_TIMEOUT", "5"));
  ASSERT_TRUE(db_.setSetting("cardView", "false"));
  config["INACTIVE_TIMEOUT"] = "30";
  config["ALLOW_ADD_SECRETS"] = "false";
  writer_.storeOpenVaultReply(openVaultReply({{"USERCONFIG", config}}));
  EXPECT_EQ(settings(),
            (std::vector<std::string>{
                "ALLOW_MULTIPLE_URL=Enabled", "INACTIVE_TIMEOUT=5", "ALLOW_ADD_SECRETS=false",
                "PERSONAL_SECRETS=false", "PASSPHRASE_PASTE=false", "ALLOW_SHARING_SECRETS=true",
                "SHOW_USER_DEFINED_SECRETTYPE=true", "clear_clipboard=10", "save_prompt=true",
                "insecure_page_prompt=true", "autofill_subdomains=true", "secrets_per_page=50",
                "cardView=false", "data_loaded=true"}));
}

TEST_F(VaultStoreWriterTest, aUserConfigThatIsNotAllStringsWritesNoSettingAndNoDefaults) {
  for (const util::Json& config :
       {util::Json{{"INACTIVE_TIMEOUT", 15}, {"ALLOW_ADD_SECRETS", "true"}},
        util::Json::array({"INACTIVE_TIMEOUT"}), util::Json("15")}) {
    writer_.storeOpenVaultReply(openVaultReply({{"USERCONFIG", config}}));
    EXPECT_EQ(settings(), std::vector<std::string>{"data_loaded=true"}) << config.dump();
    ASSERT_TRUE(db_.clearEntity(store::Entity::Settings));
  }
}

TEST_F(VaultStoreWriterTest, aSuccessWithoutTheVaultsListsEmptiesThemAndSaysSo) {
  store::Secrets old_secret;
  old_secret.secretId = 1;
  ASSERT_TRUE(db_.insertRecord(old_secret));
  store::SecretTypes old_type;
  old_type.id = "1";
  ASSERT_TRUE(db_.insertRecord(old_type));
  ASSERT_TRUE(db_.insertRecord(store::NeverSaveUrls{1, "https://old.example"}));

  ASSERT_EQ(
      writer_.storeOpenVaultReply(openVaultReply({{"SECRETTYPECOLUMNS", util::Json::object()}})),
      VaultStoreWriter::VaultOutcome::stored);
  EXPECT_TRUE(all<store::Secrets>().empty());
  EXPECT_TRUE(all<store::SecretTypes>().empty());
  EXPECT_TRUE(all<store::NeverSaveUrls>().empty());
  EXPECT_EQ(db_.getSetting("data_loaded"), "true");
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"Stored 0 secrets", "No secretTypes!",
                                                  "Stored 0 secret types", "No never save urls!",
                                                  "Stored 0 never-save URLs"}));
}

TEST_F(VaultStoreWriterTest, secretTypesAndNeverSaveUrlsAreStoredAsTheirTablesSay) {
  const util::Json details = {
      {"SECRETTYPECOLUMNS",
       {{"7", {{"NAME", "Web Account"}, {"STATUS", true}, {"FIELDS", {{{"label", "User"}}}}}},
        {"8", {{"NAME", "Note"}, {"STATUS", "true"}, {"FIELDS", {"not a field"}}}},
        {"9", "not a dictionary"}}},
      {"NEVER_SAVE_URL",
       {{{"NEVERSAVEURL_AUTO_ID", "301"}, {"URL", "https://bank.example"}},
        {{"NEVERSAVEURL_AUTO_ID", "x"}, {"URL", "https://skipped.example"}}}}};
  writer_.storeOpenVaultReply(openVaultReply(details));
  const auto types = all<store::SecretTypes>();
  ASSERT_EQ(types.size(), 3U);
  EXPECT_EQ(types[0],
            (store::SecretTypes{"7", "Web Account", true, util::Json{{{"label", "User"}}}}));
  EXPECT_EQ(types[1], (store::SecretTypes{"8", "Note", false, std::nullopt}));
  EXPECT_EQ(types[2], (store::SecretTypes{"9", std::nullopt, false, std::nullopt}));
  EXPECT_EQ(all<store::NeverSaveUrls>(),
            (std::vector<store::NeverSaveUrls>{{301, "https://bank.example"}}));

  // A list whose entries are not all dictionaries of strings is no never-save list.
  writer_.storeOpenVaultReply(
      openVaultReply({{"NEVER_SAVE_URL", {{{"NEVERSAVEURL_AUTO_ID", 301}, {"URL", "x"}}}}}));
  EXPECT_TRUE(all<store::NeverSaveUrls>().empty());
  EXPECT_TRUE(log_.contains("No never save urls!"));
}

// Replies that are not a success change nothing; only a readable failure is logged.
TEST_F(VaultStoreWriterTest, aReplyThatIsNotASuccessWritesNothing) {
  using Outcome = VaultStoreWriter::VaultOutcome;
  const util::Json secrets = {{"SECRETS", {{{"SECRETID", "9"}}}}};
  const std::string kNotJson =
      "GET /api/json/login?OPERATION_NAME=OPEN_VAULT failed: the reply is not JSON";
  const std::string kNotEnvelope =
      "GET /api/json/login?OPERATION_NAME=OPEN_VAULT failed: the reply is not the server's "
      "envelope";
  const struct {
    std::string body;
    Outcome outcome;
    std::string logged;
  } cases[] = {
      {openVaultReply(secrets, "failed"), Outcome::failed,
       R"(open vault error {"status":"failed"})"},
      {openVaultReply(secrets, "Success"), Outcome::failed,
       R"(open vault error {"status":"Success"})"},
      {R"({"operation":{"result":{"status":"success"},"Details":{"SECRETS":[]}}})", Outcome::failed,
       R"(open vault error {"status":"success"})"},
      {R"({"operation":{"result":{"status":"failed","message":"Invalid passphrase"}}})",
       Outcome::failed, R"(open vault error {"status":"failed","message":"Invalid passphrase"})"},
      {R"({"operation":{"result":{"status":1},"details":{}}})", Outcome::failed,
       R"(open vault error {"status":1})"},
      {"<html>Bad gateway</html>", Outcome::unreadable, kNotJson},
      {openVaultReply(secrets).substr(0, 40), Outcome::unreadable, kNotJson},
      {R"({"operation":{"details":{}}})", Outcome::unreadable, kNotEnvelope},
      {R"({"operation":{"result":"success"}})", Outcome::unreadable, kNotEnvelope},
      {"", Outcome::unreadable, kNotJson},
      // Nested deeper than any JSON the programs take in.
      {R"({"operation":{"result":{"status":"success"},"details":{"SECRETS":[{"SECRETID":"9","x":)" +
           std::string(300, '[') + std::string(300, ']') + "}]}}}",
       Outcome::unreadable, kNotJson},
  };
  store::Secrets old_secret;
  old_secret.secretId = 1;
  ASSERT_TRUE(db_.insertRecord(old_secret));
  for (const auto& c : cases) {
    log_.lines.clear();
    EXPECT_EQ(writer_.storeOpenVaultReply(c.body), c.outcome) << c.body.substr(0, 200);
    EXPECT_EQ(log_.lines,
              c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
        << c.body;
    EXPECT_EQ(all<store::Secrets>(), std::vector<store::Secrets>{old_secret}) << c.body;
    EXPECT_TRUE(all<store::Settings>().empty()) << c.body;
  }
}

TEST_F(VaultStoreWriterTest, detailsSentAsAListAreASuccessWithoutTheVaultsLists) {
  store::Secrets old_secret;
  ASSERT_TRUE(db_.insertRecord(old_secret));
  EXPECT_EQ(writer_.storeOpenVaultReply(
                R"({"operation":{"result":{"status":"Success"},"Details":[{"SECRETS":[]}]}})"),
            VaultStoreWriter::VaultOutcome::stored);
  EXPECT_TRUE(all<store::Secrets>().empty());
  EXPECT_EQ(db_.getSetting("data_loaded"), "true");
}

TEST_F(VaultStoreWriterTest, aFailedInsertInTheMiddleKeepsTheOldSecretsAndStillMarksTheLoad) {
  std::vector<store::Secrets> old_secrets(3);
  for (std::size_t i = 0; i < old_secrets.size(); ++i) {
    old_secrets[i].secretId = static_cast<std::int64_t>(100000 + i);
  }
  ASSERT_TRUE(db_.insertRecords(old_secrets));
  // Past the first batches, which are already written inside the transaction.
  failInsertsWhen("Secrets", "NEW.secretId = 2500");
  util::Json secrets = util::Json::array();
  for (int id = 1; id <= 3000; ++id) {
    secrets.push_back({{"SECRETID", std::to_string(id)}, {"SECRETNAME", "S" + std::to_string(id)}});
  }
  EXPECT_EQ(writer_.storeOpenVaultReply(openVaultReply({{"SECRETS", secrets}})),
            VaultStoreWriter::VaultOutcome::stored);
  EXPECT_EQ(all<store::Secrets>(), old_secrets);
  EXPECT_EQ(db_.getSetting("data_loaded"), "true");
  EXPECT_FALSE(log_.contains("secrets"));
}

TEST_F(VaultStoreWriterTest, foldersAreReplacedWithOrWithoutAListAndAlwaysMarkedLoaded) {
  const util::Json chambers = {
      {{"chamberid", "11"},
       {"chambername", "Engineering"},
       {"path", "/Engineering"},
       {"description", "Eng"},
       {"isshared", true},
       {"ischconnotsharablesecrets", false},
       {"secretcount", 4},
       {"sharinglevel", 3},
       {"chamberuserid", "1001"},
       {"sharingtype", "SHARED_BY_ME"},
       {"parentchid", "0"}},
      {{"chamberid", "eleven"}, {"chambername", "skipped"}},
      {{"chamberid", "12"}, {"parentchid", "x"}, {"isshared", "true"}, {"secretcount", "4"}}};
  writer_.storeFolders(chambers);
  EXPECT_EQ(
      all<store::Folders>(),
      (std::vector<store::Folders>{
          {11, "Engineering", "/Engineering", 0, "Eng", true, false, 4, "SHARED_BY_ME", 3, 1001},
          {12, std::nullopt, std::nullopt, 0, std::nullopt, false, false, 0, std::nullopt, 0, 0}}));
  EXPECT_EQ(db_.getSetting("folders_loaded"), "true");

  ASSERT_TRUE(db_.clearEntity(store::Entity::Settings));
  for (const std::optional<util::Json>& none :
       {std::optional<util::Json>(), std::optional<util::Json>(util::Json{{"chamberid", "1"}})}) {
    writer_.storeFolders(none);
    EXPECT_TRUE(all<store::Folders>().empty());
    EXPECT_EQ(db_.getSetting("folders_loaded"), "true");
  }

  failInsertsWhen("Folders", "1");
  writer_.storeFolders(chambers);
  EXPECT_TRUE(log_.contains("Error saving folder data"));
}

TEST_F(VaultStoreWriterTest, policiesNeedTheirUsageTextAndAreReplacedWithIt) {
  ASSERT_TRUE(db_.insertRecord(store::PasswordPolicies{.id = 1}));
  EXPECT_FALSE(writer_.storePolicies({{"POLICIES", util::Json::array()}}));
  EXPECT_FALSE(writer_.storePolicies({{"POLICY_USAGE", true}}));
  EXPECT_EQ(all<store::PasswordPolicies>().size(), 1U);
  EXPECT_TRUE(all<store::Settings>().empty());

  EXPECT_TRUE(writer_.storePolicies({{"POLICY_USAGE", "ENFORCE"},
                                     {"POLICIES",
                                      {{{"PASSWDRULE_AUTO_ID", "21"},
                                        {"PASSWDRULENAME", "Standard"},
                                        {"BEGINWITHLETTER", true},
                                        {"MAXLENGTH", 64},
                                        {"MINLENGTH", 12},
                                        {"NUMOFSPCLCHAR", 2},
                                        {"NOTREQCHARS", "\"'"},
                                        {"REQMIXEDCASE", true},
                                        {"REQNUMERALS", true},
                                        {"REQSPCLCHAR", false},
                                        {"ISDEFAULT", true}}}}}));
  EXPECT_EQ(all<store::PasswordPolicies>(),
            (std::vector<store::PasswordPolicies>{
                {21, "Standard", true, 12, 64, 2, true, true, true, false, "\"'"}}));
  EXPECT_EQ(settings(), (std::vector<std::string>{"policies_loaded=true", "policy_usage=ENFORCE"}));

  // POLICIES that is not a list of dictionaries empties the policies.
  EXPECT_TRUE(writer_.storePolicies({{"POLICY_USAGE", "ADVISE"}, {"POLICIES", {1, 2}}}));
  EXPECT_TRUE(all<store::PasswordPolicies>().empty());
  EXPECT_EQ(db_.getSetting("policy_usage"), "ADVISE");

  failInsertsWhen("PasswordPolicies", "1");
  ASSERT_TRUE(db_.clearEntity(store::Entity::Settings));
  EXPECT_TRUE(writer_.storePolicies(
      {{"POLICY_USAGE", "ENFORCE"}, {"POLICIES", {{{"PASSWDRULE_AUTO_ID", "21"}}}}}));
  EXPECT_TRUE(log_.contains("Error saving policy data"));
  EXPECT_EQ(settings(), std::vector<std::string>{"policy_usage=ENFORCE"});
}

}  // namespace
}  // namespace extension
