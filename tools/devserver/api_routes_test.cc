/*
 * Drives the dev server's password API end to end over HTTP and checks both the reply envelopes
 * and what later reads return after each write. A fresh fixture, and so a fresh TestServer with
 * the seed vault, is built for every test; the fixture signs in once and sends that access token
 * with every helper request. Writes are checked by reading back through the vault load
 * (OPEN_VAULT) or the folder and sharing reads. The server's admin paths approve access requests,
 * read the audit trail and reset the vault where a test needs them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "devserver/test_server.h"
#include "util/base64.h"

namespace devserver::testing {
namespace {

// `limit=-1` asks for every secret, so helpers built on this target see the whole vault and not
// just a page of it.
constexpr char kOpenVault[] = "/api/json/login?OPERATION_NAME=OPEN_VAULT&limit=-1";
// The passphrase the seed vault accepts for `authPass`; tests compare against it as an exact
// string.
constexpr char kSeedAuthPass[] = "5f4c2a9e8b7d6c1f0e3a2b4c6d8e9f01";
// Number of secrets in the seed vault; tests compare against it to show that refused writes left
// the vault unchanged or that an add or delete moved it by one.
constexpr std::size_t kSeedSecrets = 44;

// The verb helpers return a null Json when no reply came back, so the test carries on and fails on
// its own checks. A status mismatch prints the target and body so the failing envelope can be
// seen.
class ApiRoutesTest : public ::testing::Test {
 protected:
  // `expected_status` defaults to 200; refusal tests pass the status they expect, for example 400,
  // 404 or 409.
  util::Json getJson(const std::string& target, int expected_status = 200) {
    auto reply = server.get(target, token);
    EXPECT_TRUE(reply) << target;
    if (!reply) {
      return nullptr;
    }
    EXPECT_EQ(reply->status, expected_status) << target << "\n" << reply->body;
    return bodyJson(reply);
  }

  util::Json postJson(const std::string& target, const httplib::Params& form,
                      int expected_status = 200) {
    auto reply = server.post(target, form, token);
    EXPECT_TRUE(reply) << target;
    if (!reply) {
      return nullptr;
    }
    EXPECT_EQ(reply->status, expected_status) << target << "\n" << reply->body;
    return bodyJson(reply);
  }

  util::Json putJson(const std::string& target, const httplib::Params& form,
                     int expected_status = 200) {
    auto reply = server.put(target, form, token);
    EXPECT_TRUE(reply) << target;
    if (!reply) {
      return nullptr;
    }
    EXPECT_EQ(reply->status, expected_status) << target << "\n" << reply->body;
    return bodyJson(reply);
  }

  // Reads the whole vault through the load endpoint each time, so it always reflects writes made
  // earlier in the same test.
  util::Json vaultSecrets() { return details(getJson(kOpenVault))["SECRETS"]; }

  // The vault-load entry of secret `id`, or null.
  util::Json vaultSecret(const std::string& id) {
    // Linear scan over the loaded secrets; an id that is absent, or was deleted, yields null,
    // which the delete tests rely on.
    for (const auto& secret : vaultSecrets()) {
      if (secret["SECRETID"] == id) {
        return secret;
      }
    }
    return nullptr;
  }

  // The message of a failure envelope; also checks that it carries no details.
  static std::string failureMessage(const util::Json& envelope) {
    EXPECT_TRUE(details(envelope).is_null()) << envelope;
    // The two API families spell the status differently: the `/api/json` paths answer "failed" and
    // the `/api/rest/json/v1` paths answer "Failed", so one helper accepts both.
    EXPECT_TRUE(status(envelope) == "failed" || status(envelope) == "Failed") << envelope;
    // Returns an empty string when the envelope has no message, so callers that expect some
    // message check for non-empty.
    return envelope["operation"]["result"].value("message", "");
  }

  TestServer server;
  // Members are initialised in declaration order, so `server` exists before `signIn` runs here;
  // moving `token` above `server` would call into an unconstructed server.
  std::string token = server.signIn().access;
};

// `/api/json` endpoints use the lowercase "details"/"success" pair and `/api/rest/json/v1`
// endpoints use "Details"/"Success". Only the folder list and the folder's secrets answer with a
// list; every other endpoint answers with an object.
TEST_F(ApiRoutesTest, everyEndpointAnswersInItsEnvelopeForm) {
  struct Case {
    std::string method;
    std::string target;
    httplib::Params form;
    const char* details_key;
    const char* status;
    bool details_list;
  };
  // The user share and favourite inputs target secret 2005 so that the later DELETE_SECRETS case
  // can remove it without touching secrets that other rows read. The never-save add comes before
  // its delete, which would otherwise fail.
  const std::string share = R"({"users":[{"userid":"1002","sharinglevel":1}]})";
  const std::string favourite = R"({"favorites":[{"secretid":"2005","favorite":true}]})";
  const std::string audit =
      R"({"operationDetails":[{"operatedOnId":"2005","operatedOnName":"Grafana",)"
      R"("operationType":"SecretAccessed","scope":2,"reason":"N/A","remarks":"N/A"}]})";
  // In order: the writes at the end depend on each other.
  const Case cases[] = {
      {"GET", "/api/json/login?OPERATION_NAME=GET_LOGIN", {}, "details", "success", false},
      {"GET", kOpenVault, {}, "details", "success", false},
      {"GET",
       "/api/json/secrets?OPERATION_NAME=GET_PASSWORD_POLICIES",
       {},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=2001",
       {},
       "details",
       "success",
       false},
      {"GET",
       "/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=id.harborbank.example",
       {},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES&secretId=2002&fileId=701",
       {},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS",
       {{"authPass", "x"}},
       "details",
       "success",
       false},
      {"GET", "/api/rest/json/v1/user/orgkey", {}, "Details", "Success", false},
      {"GET", "/api/rest/json/v1/accesscontrol/request/5001", {}, "Details", "Success", false},
      {"GET", "/api/rest/json/v1/sharing/secret/user/2001", {}, "Details", "Success", false},
      {"GET", "/api/rest/json/v1/sharing/secret/usergroup/2001", {}, "Details", "Success", false},
      {"GET", "/api/rest/json/v1/chambers?pageNum=0&rowPerPage=-1", {}, "Details", "Success", true},
      {"GET",
       "/api/rest/json/v1/secrets?pageNum=0&isAsc=true&rowPerPage=-1&chamberId=15",
       {},
       "Details",
       "Success",
       true},
      {"POST",
       "/api/rest/json/v1/secrets",
       {{"INPUT_DATA", R"({"secretname":"New","accounttype":"2"})"}},
       "Details",
       "Success",
       false},
      {"PUT",
       "/api/rest/json/v1/secrets/2005",
       {{"INPUT_DATA", R"({"tags":"x"})"}},
       "Details",
       "Success",
       false},
      {"PUT",
       "/api/rest/json/v1/sharing/secret/user/2005",
       {{"INPUT_DATA", share}},
       "Details",
       "Success",
       false},
      {"PUT",
       "/api/rest/json/v1/sharing/secret/usergroup/2005",
       {{"INPUT_DATA", R"({"usergroups":[]})"}},
       "Details",
       "Success",
       false},
      {"PUT", "/api/rest/json/v1/accesscontrol/checkout/5001", {}, "Details", "Success", false},
      {"PUT", "/api/rest/json/v1/accesscontrol/checkin/5001", {}, "Details", "Success", false},
      {"PUT",
       "/api/rest/json/v1/accesscontrol/requestaccess/2003",
       {},
       "Details",
       "Success",
       false},
      {"POST",
       "/api/json/secrets?OPERATION_NAME=FAVORITES",
       {{"INPUT_DATA", favourite}},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/audit?OPERATION_NAME=M_AUDIT",
       {{"INPUT_DATA", audit}},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/others",
       {{"OPERATION_NAME", "NEVER_SAVE_URL"}, {"URL", "https://a.example"}},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/others",
       {{"OPERATION_NAME", "DELETE_NEVER_SAVE_URL"}, {"URL", "https://a.example"}},
       "details",
       "success",
       false},
      {"POST",
       "/api/json/secrets?OPERATION_NAME=DELETE_SECRETS",
       {{"secretId", "2005"}},
       "details",
       "success",
       false},
  };
  // Every case goes through the fixture helpers, so each one is also checked for HTTP 200.
  for (const auto& c : cases) {
    // Any method other than GET or POST is sent as a PUT.
    const auto envelope = c.method == "GET"    ? getJson(c.target)
                          : c.method == "POST" ? postJson(c.target, c.form)
                                               : putJson(c.target, c.form);
    ASSERT_TRUE(envelope.is_object()) << c.target;
    const auto& operation = envelope["operation"];
    // Checks that the envelope carries exactly one casing of the details key, not both.
    const char* other_key = std::string(c.details_key) == "details" ? "Details" : "details";
    EXPECT_TRUE(operation.contains(c.details_key)) << c.target;
    EXPECT_FALSE(operation.contains(other_key)) << c.target;
    EXPECT_EQ(operation["result"]["status"], c.status) << c.target;
    // The two checks together mean the details value must be exactly a list or exactly an object,
    // never null or a scalar.
    EXPECT_EQ(operation[c.details_key].is_array(), c.details_list) << c.target;
    EXPECT_EQ(operation[c.details_key].is_object(), !c.details_list) << c.target;
  }
}

// Each endpoint is tried with four bad Authorization headers and must refuse all of them with 401
// and the same message. The vault is then checked to be unchanged.
TEST_F(ApiRoutesTest, everyEndpointRefusesRequestsWithoutAValidToken) {
  const std::pair<std::string, std::string> endpoints[] = {
      {"GET", "/api/json/login?OPERATION_NAME=GET_LOGIN"},
      {"GET", "/api/rest/json/v1/user/orgkey"},
      {"POST", "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS"},
      {"GET", kOpenVault},
      {"GET", "/api/rest/json/v1/chambers?pageNum=0&rowPerPage=-1"},
      {"GET", "/api/json/secrets?OPERATION_NAME=GET_PASSWORD_POLICIES"},
      {"GET", "/api/rest/json/v1/secrets?pageNum=0&isAsc=true&rowPerPage=-1&chamberId=15"},
      {"POST", "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=2001"},
      {"GET", "/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=id.harborbank.example"},
      {"POST", "/api/rest/json/v1/secrets"},
      {"PUT", "/api/rest/json/v1/secrets/2001"},
      {"POST", "/api/json/secrets?OPERATION_NAME=DELETE_SECRETS&secretId=2001"},
      {"POST", "/api/json/secrets?OPERATION_NAME=FAVORITES"},
      {"POST", "/api/json/audit?OPERATION_NAME=M_AUDIT"},
      {"PUT", "/api/rest/json/v1/accesscontrol/checkout/5001"},
      {"PUT", "/api/rest/json/v1/accesscontrol/checkin/5001"},
      {"PUT", "/api/rest/json/v1/accesscontrol/requestaccess/2004"},
      {"GET", "/api/rest/json/v1/accesscontrol/request/5001"},
      {"PUT", "/api/rest/json/v1/accesscontrol/cancel/5001"},
      {"GET", "/api/rest/json/v1/sharing/secret/user/2001"},
      {"PUT", "/api/rest/json/v1/sharing/secret/user/2001"},
      {"GET", "/api/rest/json/v1/sharing/secret/usergroup/2001"},
      {"PUT", "/api/rest/json/v1/sharing/secret/usergroup/2001"},
      {"POST", "/api/json/others?OPERATION_NAME=NEVER_SAVE_URL"},
      {"POST", "/api/json/others?OPERATION_NAME=DELETE_NEVER_SAVE_URL"},
      {"POST", "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES&secretId=2002&fileId=701"},
  };
  // The cases are: no header at all, the right token under the wrong scheme, the right scheme with
  // an unknown token, and the right token with the scheme in lowercase. The last case shows that
  // the scheme name is matched case-sensitively.
  const std::string headers[] = {"", "Bearer " + token, "Nerova-oauthtoken not-a-token",
                                 "nerova-oauthtoken " + token};
  // Uses a raw client rather than the fixture helpers, because those helpers always attach the
  // valid token.
  for (const auto& [method, target] : endpoints) {
    for (const auto& header : headers) {
      httplib::Headers sent;
      if (!header.empty()) {
        sent.emplace("Authorization", header);
      }
      auto c = server.client();
      // The form names a real secret and a URL, so a write that slipped past the token check would
      // have something to delete or add. The counts checked after the loop would then catch it.
      const httplib::Params form = {{"secretId", "2001"},
                                    {"URL", "https://intranet.halden.example"}};
      auto reply = method == "GET"    ? c->Get(target, sent)
                   : method == "POST" ? c->Post(target, sent, form)
                                      : c->Put(target, sent, form);
      ASSERT_TRUE(reply) << method << " " << target;
      EXPECT_EQ(reply->status, 401) << method << " " << target << " with '" << header << "'";
      EXPECT_EQ(failureMessage(bodyJson(reply)), "Invalid or expired OAuth token") << target;
    }
  }
  // Nothing that was refused changed the vault.
  EXPECT_EQ(vaultSecrets().size(), kSeedSecrets);
  // The seed vault holds three never-save URLs; a NEVER_SAVE_URL or DELETE call that got through
  // would change this count.
  EXPECT_EQ(details(getJson(kOpenVault))["NEVER_SAVE_URL"].size(), 3u);
}

// The vault load sends USERCONFIG values as strings, but some secret fields are booleans or
// numbers. For example ISSHAREDTOUSERS is `true` while `accesssctrlconfigured` is the string
// "false".
TEST_F(ApiRoutesTest, vaultLoadUsesTheLoadKeysAndKinds) {
  const auto vault = details(getJson(kOpenVault));
  // Every USERCONFIG value must be a string, so a number such as the timeout is sent as "15".
  for (const auto& [key, value] : vault["USERCONFIG"].items()) {
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(vault["USERCONFIG"]["INACTIVE_TIMEOUT"], "15");
  EXPECT_EQ(vault["SECRETTYPECOLUMNS"]["1"]["NAME"], "Web Account");
  EXPECT_EQ(vault["SECRETTYPECOLUMNS"]["1"]["STATUS"], true);
  EXPECT_TRUE(vault["SECRETTYPECOLUMNS"]["1"]["FIELDS"].is_array());
  EXPECT_EQ(vault["NEVER_SAVE_URL"][0]["NEVERSAVEURL_AUTO_ID"], "61");
  EXPECT_EQ(vault["SECRETS"].size(), kSeedSecrets);

  // Secret 2001 is owned by the signed-in user and shared by them, so it carries SHARINGDIRECTION
  // "SHARED_BY_ME" and its data is included.
  const auto github = vaultSecret("2001");
  EXPECT_EQ(github["SECRETNAME"], "GitHub");
  EXPECT_EQ(github["SECRETTYPEID"], "1");
  EXPECT_EQ(github["ISSHARED"], "YES");
  EXPECT_EQ(github["ISSHAREDTOUSERS"], true);
  EXPECT_EQ(github["SHARINGDIRECTION"], "SHARED_BY_ME");
  EXPECT_EQ(github["ISFAVOURITE"], true);
  EXPECT_EQ(github["SECRETURLS"], util::Json::array({"https://github.com/login"}));
  EXPECT_EQ(github["POLICYID"], "2");
  EXPECT_EQ(github["USERID"], "1001");
  EXPECT_EQ(github["accesssctrlconfigured"], "false");
  EXPECT_EQ(github["requeststatus"], 0);
  EXPECT_TRUE(github["CREATIONTIME"].is_number_integer());
  // SECRETDATA is base64 of a JSON object. Decoding it and parsing the result must yield the
  // stored username.
  const auto data = util::base64Decode(github["SECRETDATA"].get<std::string>());
  ASSERT_TRUE(data);
  EXPECT_EQ(util::Json::parse(*data)["username"], "halden-ops");

  // Secret 2003 has access control configured and a seeded access request, 5001. Its load entry
  // omits SECRETDATA and names that request instead.
  const auto aws = vaultSecret("2003");
  EXPECT_FALSE(aws.contains("SECRETDATA"));
  EXPECT_EQ(aws["accesssctrlconfigured"], "true");
  EXPECT_EQ(aws["displayaccctrlicon"], true);
  EXPECT_EQ(aws["requeststatus"], 2);
  EXPECT_EQ(aws["accessrequestid"], "5001");

  // Secret 2027 was shared to the signed-in user by user 1002 at sharing level 1. The edit and
  // sharing tests below expect writes to it to be refused.
  const auto printer = vaultSecret("2027");
  EXPECT_EQ(printer["SHARINGDIRECTION"], "SHARED_TO_ME");
  EXPECT_EQ(printer["SHARINGLEVEL"], 1);
  EXPECT_EQ(printer["USERID"], "1002");

  // A secret that is not shared has no SHARINGDIRECTION key at all, and a secret without URLs gets
  // an empty list rather than a missing key.
  const auto private_note = vaultSecret("2040");
  EXPECT_EQ(private_note["ISSHARED"], "NO");
  EXPECT_FALSE(private_note.contains("SHARINGDIRECTION"));
  EXPECT_EQ(private_note["SECRETURLS"], util::Json::array());

  // FILES is itself a JSON string inside the load entry, so it needs a second parse.
  const auto files = util::Json::parse(vaultSecret("2002")["FILES"].get<std::string>());
  EXPECT_EQ(files[0]["FILEID"], "701");
  EXPECT_EQ(files[0]["FILENAME"], "github-recovery-codes.txt");
}

TEST_F(ApiRoutesTest, vaultLoadChecksThePassphraseAndLimit) {
  struct Case {
    std::string query;
    bool success;
    std::size_t secrets;
  };
  // A missing limit behaves like `-1`, and `limit=5` caps the list at 5 secrets. A non-numeric
  // limit or a wrong passphrase gives a failure envelope. Leaving out authPass is accepted.
  const Case cases[] = {
      {"&limit=-1", true, kSeedSecrets},
      {"&limit=-1&authPass=" + std::string(kSeedAuthPass), true, kSeedSecrets},
      {"&limit=-1&authPass=wrong", false, 0},
      {"&limit=5", true, 5},
      {"", true, kSeedSecrets},
      {"&limit=many", false, 0},
  };
  for (const auto& c : cases) {
    const auto envelope = getJson("/api/json/login?OPERATION_NAME=OPEN_VAULT" + c.query);
    if (c.success) {
      EXPECT_EQ(status(envelope), "success") << c.query;
      EXPECT_EQ(details(envelope)["SECRETS"].size(), c.secrets) << c.query;
    } else {
      EXPECT_FALSE(failureMessage(envelope).empty()) << c.query;
    }
  }
}

TEST_F(ApiRoutesTest, passphraseCheckAcceptsOnlyTheSeededValue) {
  const std::string target = "/api/json/login?OPERATION_NAME=IS_VALID_AUTHPASS";
  // The uppercase form of the seeded value is rejected, so the comparison is exact. A wrong value
  // still answers "success" and reports `false` in IS_VALID_AUTHPASS rather than failing.
  const std::pair<std::string, bool> cases[] = {
      {kSeedAuthPass, true},
      {"5F4C2A9E8B7D6C1F0E3A2B4C6D8E9F01", false},
      {"", false},
      {"correct horse battery staple", false},
  };
  for (const auto& [value, valid] : cases) {
    const auto envelope = postJson(target, {{"authPass", value}});
    EXPECT_EQ(status(envelope), "success") << value;
    EXPECT_EQ(details(envelope)["IS_VALID_AUTHPASS"], valid) << value;
  }
  // The parameter name is matched case-sensitively: "authpass" counts as absent even when it
  // carries the right value.
  EXPECT_EQ(failureMessage(postJson(target, {{"authpass", kSeedAuthPass}})),
            "authPass is required");
}

TEST_F(ApiRoutesTest, loginDataAndOrgKeysComeFromTheSeed) {
  const auto account = details(getJson("/api/json/login?OPERATION_NAME=GET_LOGIN"));
  EXPECT_EQ(account["LOGINNAME"], "ada.lovelace@halden.example");
  const auto keys = details(getJson("/api/rest/json/v1/user/orgkey"));
  EXPECT_TRUE(keys["sharedKey"].is_string());
  EXPECT_TRUE(keys["privateKey"].is_string());
}

// Folder entries carry their full path, their parent id and a count of their secrets.
TEST_F(ApiRoutesTest, chambersDescribeTheFolderTree) {
  const auto folders = details(getJson("/api/rest/json/v1/chambers?pageNum=0&rowPerPage=-1"));
  ASSERT_TRUE(folders.is_array());
  const auto production = std::find_if(folders.begin(), folders.end(),
                                       [](const auto& f) { return f["chamberid"] == "13"; });
  ASSERT_NE(production, folders.end());
  EXPECT_EQ((*production)["chambername"], "Production");
  EXPECT_EQ((*production)["path"], "/Engineering/Infrastructure/Production");
  EXPECT_EQ((*production)["parentchid"], "12");
  EXPECT_EQ((*production)["secretcount"], 3);
  EXPECT_EQ((*production)["ischconnotsharablesecrets"], true);
  // The first folder in the list is a root folder, and root folders name "0" as their parent.
  EXPECT_EQ(folders[0]["parentchid"], "0");

  // Pages are `rowPerPage` long and `pageNum` counts from 0, so page 1 of size 5 starts at entry 5
  // of the full list.
  const auto page = details(getJson("/api/rest/json/v1/chambers?pageNum=1&rowPerPage=5"));
  ASSERT_EQ(page.size(), 5u);
  EXPECT_EQ(page[0], folders[5]);
  // A rowPerPage of 0 is refused with 400. A rowPerPage of -1 means no paging.
  EXPECT_EQ(failureMessage(getJson("/api/rest/json/v1/chambers?pageNum=0&rowPerPage=0", 400)),
            "Invalid rowPerPage");
}

TEST_F(ApiRoutesTest, folderSecretsAreSortedByNameIgnoringCase) {
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& secret : details(
             getJson("/api/rest/json/v1/secrets?pageNum=0&rowPerPage=-1&chamberId=15" + query))) {
      out.push_back(secret["secretname"].get<std::string>());
    }
    return out;
  };
  // Sorting ignores case. "Apple App Store Connect" comes before "apple developer" because "app"
  // sorts before "dev". A byte-wise sort would put "Google Play Console" before "apple developer",
  // since uppercase letters sort first.
  const std::vector<std::string> ascending = {"Apple App Store Connect", "apple developer",
                                              "Google Play Console"};
  EXPECT_EQ(names("&isAsc=true"), ascending);
  EXPECT_EQ(names("&isAsc=false"), std::vector<std::string>(ascending.rbegin(), ascending.rend()));

  // Without isAsc or paging parameters the folder's secrets are still returned, with 2009 first.
  // Folder-list entries use lowercase keys and string flags.
  const auto entry = details(getJson("/api/rest/json/v1/secrets?chamberId=15"))[0];
  EXPECT_EQ(entry["secretid"], "2009");
  EXPECT_EQ(entry["accounttype"], "1");
  EXPECT_EQ(entry["isshared"], "NO");
  EXPECT_EQ(entry["accesssctrlconfigured"], "false");
  EXPECT_TRUE(entry["secretmultipleurl"].is_array());

  // An unknown folder id is 404, while a missing chamberId is 400.
  EXPECT_EQ(failureMessage(getJson("/api/rest/json/v1/secrets?chamberId=999", 404)),
            "Folder not found");
  EXPECT_EQ(failureMessage(getJson("/api/rest/json/v1/secrets?pageNum=0", 400)),
            "chamberId is required");
}

TEST_F(ApiRoutesTest, secretDetailsCarryDataOnlyWhenItMayBeShown) {
  auto secretObject = [&](const std::string& id) {
    const auto envelope =
        postJson("/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=" + id, {});
    // SECRETS in the details is a JSON string holding the secret object, so it is parsed a second
    // time.
    return util::Json::parse(details(envelope)["SECRETS"].get<std::string>());
  };
  const auto github = secretObject("2001");
  EXPECT_EQ(github["secretid"], "2001");
  EXPECT_TRUE(github.contains("secretData"));
  // In this reply `secretmultipleurl` is a JSON string of an object, and `accesssctrlconfigured`
  // is a real boolean. In the vault load and folder list these fields are a list and a string
  // instead.
  EXPECT_EQ(github["secretmultipleurl"], R"({"urls":["https://github.com/login"]})");
  EXPECT_EQ(github["accesssctrlconfigured"], false);

  // Secret 2004 has access control and no checkout at this point, so its details leave out
  // secretData.
  const auto database = secretObject("2004");
  EXPECT_EQ(database["accesssctrlconfigured"], true);
  EXPECT_FALSE(database.contains("secretData"));

  EXPECT_EQ(failureMessage(postJson(
                "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=9999", {})),
            "Secret not found");
}

TEST_F(ApiRoutesTest, recordingsAnswerOnlyForHostsThatHaveThem) {
  const std::string target = "/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=";
  for (const std::string host :
       {"id.harborbank.example", "www.id.harborbank.example", "https://ID.HarborBank.example/x"}) {
    const auto recordings = details(getJson(target + host));
    ASSERT_EQ(recordings.size(), 2u) << host;
    EXPECT_EQ(recordings["rec-harbor-old"]["default"], false) << host;
    EXPECT_EQ(recordings["rec-harbor-3step"]["default"], true) << host;
    const auto steps =
        util::Json::parse(recordings["rec-harbor-3step"]["steps"].get<std::string>());
    EXPECT_EQ(steps.size(), 3u) << host;
  }
  // Only a leading "www." is set aside: these are other sites.
  for (const std::string host :
       {"harborbank.example", "example.com", "", "id.harborbawww.nk.example",
        "www.www.id.harborbank.example", "idwww..harborbank.example"}) {
    EXPECT_EQ(failureMessage(getJson(target + host)), "No recording found for this site") << host;
  }
}

// The reply to the add uses the folder-list keys. The new id it returns is then found by the vault
// load, with the data stored as sent.
TEST_F(ApiRoutesTest, anAddedSecretIsServedByLaterReads) {
  const util::Json input = {
      {"secretname", "New CRM"},  {"accounttype", "1"}, {"secreturl", "https://crm.example/login"},
      {"secretData", "c2VjcmV0"}, {"chamberid", "15"},  {"tags", "sales"}};
  const auto added = details(postJson("/api/rest/json/v1/secrets", {{"INPUT_DATA", input.dump()}}));
  EXPECT_EQ(added["secretname"], "New CRM");
  EXPECT_EQ(added["accounttype"], "1");
  EXPECT_EQ(added["chamberid"], "15");
  // No policyid was sent, so the add fills in "1".
  EXPECT_EQ(added["policyid"], "1");  // the default policy
  EXPECT_EQ(added["isshared"], "NO");
  EXPECT_EQ(added["secretmultipleurl"], util::Json::array({"https://crm.example/login"}));
  const std::string id = added["secretid"].get<std::string>();

  const auto stored = vaultSecret(id);
  EXPECT_EQ(stored["SECRETNAME"], "New CRM");
  EXPECT_EQ(stored["SECRETDATA"], "c2VjcmV0");
  EXPECT_EQ(vaultSecrets().size(), kSeedSecrets + 1);
  // Folder 15 holds three seed secrets, so the added one makes four.
  EXPECT_EQ(details(getJson("/api/rest/json/v1/secrets?chamberId=15")).size(), 4u);
}

TEST_F(ApiRoutesTest, addRefusals) {
  // Each refusal answers 400 with its own message. Validation covers a missing or non-object
  // INPUT_DATA, a missing name, an unknown type, wrongly typed fields and an unknown folder.
  const std::pair<std::string, std::string> cases[] = {
      {"", "INPUT_DATA is required"},
      {"not json", "INPUT_DATA must be a JSON object"},
      {R"(["a list"])", "INPUT_DATA must be a JSON object"},
      {R"({"accounttype":"1"})", "The secret needs a name"},
      {R"({"secretname":"x","accounttype":"99"})", "Unknown secret type"},
      {R"({"secretname":5,"accounttype":"1"})", "Invalid value for secretname"},
      {R"({"secretname":"x","accounttype":"1","isfavourites":"yes"})",
       "Invalid value for isfavourites"},
      {R"({"secretname":"x","accounttype":"1","chamberid":"999"})", "Folder not found"},
  };
  for (const auto& [input, message] : cases) {
    const auto envelope = postJson("/api/rest/json/v1/secrets", {{"INPUT_DATA", input}}, 400);
    EXPECT_EQ(failureMessage(envelope), message) << input;
  }
  // None of the refused inputs added a secret.
  EXPECT_EQ(vaultSecrets().size(), kSeedSecrets);
}

// An edit changes only the fields it names. The tags change, but the secret's URL keeps its seed
// value.
TEST_F(ApiRoutesTest, editChangesTheSecretWithinTheUsersLevel) {
  const util::Json input = {
      {"secret_auto_id", "2005"}, {"secretname", "Grafana (staging)"}, {"tags", "monitor,staging"}};
  const auto edited =
      details(putJson("/api/rest/json/v1/secrets/2005", {{"INPUT_DATA", input.dump()}}));
  EXPECT_EQ(edited["secretid"], "2005");
  EXPECT_EQ(edited["secretname"], "Grafana (staging)");
  EXPECT_EQ(vaultSecret("2005")["TAGS"], "monitor,staging");
  EXPECT_EQ(vaultSecret("2005")["SECRETURL"], "https://grafana.staging.halden.example/login");

  struct Case {
    std::string id;
    int status;
  };
  // An empty or unknown id is 404. Secret 2027, shared to the user at level 1, is 403. Secret 2026
  // is not owned by the user but may still be renamed.
  const Case cases[] = {{"", 404}, {"9999", 404}, {"2027", 403}, {"2026", 200}};
  for (const auto& c : cases) {
    const auto envelope = putJson("/api/rest/json/v1/secrets/" + c.id,
                                  {{"INPUT_DATA", R"({"secretname":"Renamed"})"}}, c.status);
    EXPECT_EQ(status(envelope), c.status == 200 ? "Success" : "Failed") << c.id;
  }
  // The refused edit left 2027 unchanged, while the allowed one renamed 2026.
  EXPECT_EQ(vaultSecret("2027")["SECRETNAME"], "Office printer admin");
  EXPECT_EQ(vaultSecret("2026")["SECRETNAME"], "Renamed");
}

// Deleting 2005 twice shows that the second call finds nothing. Secret 2026, which the edit test
// could rename, still may not be deleted, and the refusal names the secret.
TEST_F(ApiRoutesTest, deleteRemovesOwnedSecretsOnly) {
  const std::string target = "/api/json/secrets?OPERATION_NAME=DELETE_SECRETS";
  EXPECT_EQ(status(postJson(target, {{"secretId", "2005"}})), "success");
  EXPECT_TRUE(vaultSecret("2005").is_null());
  EXPECT_EQ(failureMessage(postJson(target, {{"secretId", "2005"}})), "Secret not found");
  EXPECT_EQ(failureMessage(postJson(target, {{"secretId", "2026"}})),
            "You are not allowed to delete Vendor portal - Acme Supplies");
  EXPECT_EQ(failureMessage(postJson(target, {})), "secretId is required");
  // Only the first call removed anything, so exactly one secret is gone.
  EXPECT_EQ(vaultSecrets().size(), kSeedSecrets - 1);
}

TEST_F(ApiRoutesTest, favouritesChangeTheFlag) {
  const std::string target = "/api/json/secrets?OPERATION_NAME=FAVORITES";
  // Setting the flag to true and then back to false shows that both values are written, not just
  // one.
  for (const bool favourite : {true, false}) {
    const util::Json input = {{"favorites", {{{"secretid", "2005"}, {"favorite", favourite}}}}};
    EXPECT_EQ(status(postJson(target, {{"INPUT_DATA", input.dump()}})), "success");
    EXPECT_EQ(vaultSecret("2005")["ISFAVOURITE"], favourite);
  }
  // An unknown secret id, a string "true" instead of a boolean, and an empty favourites list are
  // each refused.
  for (const std::string input :
       {R"({"favorites":[{"secretid":"9999","favorite":true}]})",
        R"({"favorites":[{"secretid":"2005","favorite":"true"}]})", R"({"favorites":[]})"}) {
    EXPECT_FALSE(failureMessage(postJson(target, {{"INPUT_DATA", input}})).empty()) << input;
  }
  // The refused inputs left the flag as the loop last set it.
  EXPECT_EQ(vaultSecret("2005")["ISFAVOURITE"], false);
}

// Only the accepted event reaches the audit trail, and it is stored with the same fields it was
// sent with.
TEST_F(ApiRoutesTest, auditEventsAreRecorded) {
  const std::string target = "/api/json/audit?OPERATION_NAME=M_AUDIT";
  const util::Json event = {{"operatedOnId", "2001"},
                            {"operatedOnName", "GitHub"},
                            {"operationType", "SecretViewed"},
                            {"scope", 2},
                            {"reason", "N/A"},
                            {"remarks", "N/A"}};
  const util::Json input = {{"operationDetails", {event}}};
  EXPECT_EQ(status(postJson(target, {{"INPUT_DATA", input.dump()}})), "success");
  util::Json wrong = input;
  // The same event with operationType "SecretDeleted" is refused, while "SecretViewed" is
  // accepted.
  wrong["operationDetails"][0]["operationType"] = "SecretDeleted";
  EXPECT_EQ(failureMessage(postJson(target, {{"INPUT_DATA", wrong.dump()}})),
            "Invalid audit request");

  const auto trail = bodyJson(server.admin("GET", "/admin/audit"));
  // The trail holds one entry, so the refused event was not recorded.
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0], event);
}

// A request on 2004 opens with requeststatus 1, and its id appears on the secret's load entry.
// Checkout is refused until an admin approves the request. After checkout the status is 3 and the
// data is served. Check-in returns the status to 0 and removes the request id.
TEST_F(ApiRoutesTest, accessControlGoesFromRequestThroughApprovalToCheckIn) {
  const std::string rest = "/api/rest/json/v1/accesscontrol/";
  const auto requested = details(
      putJson(rest + "requestaccess/2004", {{"INPUT_DATA", R"({"reason":"maintenance"})"}}));
  EXPECT_EQ(requested["requeststatus"], 1);
  const std::string request = requested["accessrequestid"].get<std::string>();
  EXPECT_EQ(vaultSecret("2004")["requeststatus"], 1);
  EXPECT_EQ(vaultSecret("2004")["accessrequestid"], request);

  // Only one request may be open per secret, so a second one is refused with 409.
  EXPECT_EQ(failureMessage(putJson(rest + "requestaccess/2004", {}, 409)),
            "An access request is already open for this secret");
  // The refusal names the request's current state, here Pending.
  EXPECT_EQ(failureMessage(putJson(rest + "checkout/" + request, {}, 409)),
            "The request is Pending");
  const auto pending = details(getJson(rest + "request/" + request));
  EXPECT_EQ(pending["status"], "Pending");
  EXPECT_EQ(pending["requestdata"]["reason"], "maintenance");

  // Approval goes through an admin path, not the API, so the test stands in for the approver.
  EXPECT_EQ(server.admin("POST", "/admin/access-requests/" + request + "/approve")->status, 200);
  const auto checked_out = details(putJson(rest + "checkout/" + request, {}));
  EXPECT_EQ(checked_out["requeststatus"], 3);
  const auto data = util::base64Decode(checked_out["secretData"].get<std::string>());
  ASSERT_TRUE(data);
  EXPECT_EQ(util::Json::parse(*data)["username"], "postgres");
  // While the secret is checked out, the details call also includes its data, and that data
  // matches what checkout returned.
  const auto shown = util::Json::parse(details(postJson(
      "/api/json/secrets?OPERATION_NAME=GET_SECRET_DETAILS&SECRET_AUTO_ID=2004", {}))["SECRETS"]
                                           .get<std::string>());
  EXPECT_EQ(shown["secretData"], checked_out["secretData"]);

  EXPECT_EQ(details(putJson(rest + "checkin/" + request, {}))["requeststatus"], 0);
  EXPECT_EQ(vaultSecret("2004")["requeststatus"], 0);
  // After check-in the secret no longer names a request, and checking in again is refused.
  EXPECT_FALSE(vaultSecret("2004").contains("accessrequestid"));
  EXPECT_EQ(failureMessage(putJson(rest + "checkin/" + request, {}, 409)),
            "The secret is not checked out");
  // Secret 2001 has no access control configured, so asking for access is a 400 and not a 409.
  EXPECT_EQ(failureMessage(putJson(rest + "requestaccess/2001", {}, 400)),
            "Access control is not configured for this secret");
}

// Cancelling the seeded request 5001 clears the request status on secret 2003, whose load entry
// named that request.
TEST_F(ApiRoutesTest, cancelEndsAnOpenRequest) {
  const std::string rest = "/api/rest/json/v1/accesscontrol/";
  // The cancelled request reports its state as "Cancelled".
  EXPECT_EQ(details(putJson(rest + "cancel/5001", {}))["status"], "Cancelled");
  EXPECT_EQ(vaultSecret("2003")["requeststatus"], 0);
  EXPECT_EQ(failureMessage(putJson(rest + "cancel/5001", {}, 409)), "The request is Cancelled");
  // A non-numeric request id is 404 rather than 400.
  EXPECT_EQ(failureMessage(putJson(rest + "cancel/abc", {}, 404)), "Access request not found");
  // A cancelled request can no longer be checked out, and the refusal names its state.
  EXPECT_EQ(failureMessage(putJson(rest + "checkout/5001", {}, 409)), "The request is Cancelled");
}

// The user sharing read lists every user with an `isshared` flag, not just the users the secret is
// shared with. A PUT replaces the whole list, and the secret reads as not shared only once both
// the user and group lists are empty.
TEST_F(ApiRoutesTest, sharingChangesWhatLaterReadsReturn) {
  const std::string users = "/api/rest/json/v1/sharing/secret/user/2038";
  const std::string groups = "/api/rest/json/v1/sharing/secret/usergroup/2038";
  // Collects "userid:level" for users marked shared. For example, sharing with user 1002 at level
  // 1 gives "1002:1".
  auto sharedUsers = [&] {
    std::vector<std::string> ids;
    const auto list = details(getJson(users))["users"];
    for (const auto& user : list) {
      if (user["isshared"] == true) {
        ids.push_back(user["userid"].get<std::string>() + ":" +
                      std::to_string(user["sharinglevel"].get<int>()));
      }
    }
    return ids;
  };
  // Four users are listed even before the secret is shared with anyone.
  EXPECT_EQ(details(getJson(users))["users"].size(), 4u);
  EXPECT_TRUE(sharedUsers().empty());
  EXPECT_EQ(vaultSecret("2038")["ISSHARED"], "NO");

  EXPECT_EQ(
      status(putJson(users, {{"INPUT_DATA", R"({"users":[{"userid":"1002","sharinglevel":1}]})"}})),
      "Success");
  EXPECT_EQ(sharedUsers(), std::vector<std::string>{"1002:1"});
  EXPECT_EQ(vaultSecret("2038")["ISSHARED"], "YES");
  EXPECT_EQ(vaultSecret("2038")["SHARINGDIRECTION"], "SHARED_BY_ME");

  // Group sharing is stored separately, and the level sent (2) is what the group read returns.
  EXPECT_EQ(
      status(putJson(
          groups, {{"INPUT_DATA", R"({"usergroups":[{"usergroupid":"3004","sharinglevel":2}]})"}})),
      "Success");
  const auto group_list = details(getJson(groups))["usergroups"];
  const auto admins = std::find_if(group_list.begin(), group_list.end(),
                                   [](const auto& g) { return g["usergroupid"] == "3004"; });
  ASSERT_NE(admins, group_list.end());
  EXPECT_EQ((*admins)["sharinglevel"], 2);

  // Sending empty lists removes every share. Both lists are cleared before ISSHARED is checked.
  EXPECT_EQ(status(putJson(users, {{"INPUT_DATA", R"({"users":[]})"}})), "Success");
  EXPECT_EQ(status(putJson(groups, {{"INPUT_DATA", R"({"usergroups":[]})"}})), "Success");
  EXPECT_EQ(vaultSecret("2038")["ISSHARED"], "NO");

  // Secret 2027 was shared to the user, so reading its sharing details is refused with 403.
  EXPECT_EQ(failureMessage(getJson("/api/rest/json/v1/sharing/secret/user/2027", 403)),
            "You are not allowed to view the sharing details of this secret");
  // Empty input, malformed JSON, an unknown user id and an out-of-range sharing level are each
  // refused with 400.
  for (const std::string input : {"", "{", R"({"users":[{"userid":"1999","sharinglevel":1}]})",
                                  R"({"users":[{"userid":"1002","sharinglevel":7}]})"}) {
    EXPECT_EQ(status(putJson(users, {{"INPUT_DATA", input}}, 400)), "Failed") << input;
  }
}

// Never-save URLs are compared ignoring case, both when checking for duplicates on add and when
// finding the URL to remove. Outcomes are reported in the details' own `status`.
TEST_F(ApiRoutesTest, neverSaveUrlsAreAddedAndRemovedIgnoringCase) {
  const std::string target = "/api/json/others";
  auto call = [&](const char* operation, const std::string& url) {
    return postJson(target, {{"OPERATION_NAME", operation}, {"URL", url}, {"title", "New"}});
  };
  const auto added = details(call("NEVER_SAVE_URL", "https://new.example/login"));
  EXPECT_EQ(added["status"], "success");
  EXPECT_EQ(added["neverurlobj"]["URL"], "https://new.example/login");
  const std::string id = added["neverurlobj"]["NEVERSAVEURL_AUTO_ID"].get<std::string>();
  // The new entry's id must be a non-empty run of decimal digits.
  EXPECT_TRUE(!id.empty() && std::all_of(id.begin(), id.end(), ::isdigit)) << id;
  EXPECT_EQ(details(getJson(kOpenVault))["NEVER_SAVE_URL"].back()["URL"],
            "https://new.example/login");

  // The same URL with different letter case counts as a duplicate.
  EXPECT_EQ(details(call("NEVER_SAVE_URL", "https://NEW.example/login"))["status"], "failed");

  // An all-uppercase form of the URL still finds and removes the entry.
  const auto removed = details(call("DELETE_NEVER_SAVE_URL", "HTTPS://NEW.EXAMPLE/LOGIN"));
  EXPECT_EQ(removed["status"], "success");
  // A second delete reports that the URL is already gone rather than succeeding silently.
  const auto again = details(call("DELETE_NEVER_SAVE_URL", "https://new.example/login"));
  EXPECT_EQ(again["status"], "failed");
  EXPECT_EQ(again["message"], "The URL has been already deleted");
  EXPECT_EQ(details(getJson(kOpenVault))["NEVER_SAVE_URL"].size(), 3u);
  // A missing URL is a failure envelope, unlike the duplicate and already-deleted cases, which are
  // reported inside the details.
  EXPECT_EQ(failureMessage(postJson(target, {{"OPERATION_NAME", "NEVER_SAVE_URL"}})),
            "URL is required");
}

// FILEDATA is base64 of the file's bytes. An unknown file, an unknown secret and a missing fileId
// each fail with their own message.
TEST_F(ApiRoutesTest, secretFilesServeTheAttachment) {
  const std::string target = "/api/json/secrets?OPERATION_NAME=GET_SECRET_FILES";
  const auto file = details(postJson(target + "&secretId=2002&fileId=702", {}));
  EXPECT_EQ(file["FILENAME"], "README.txt");
  EXPECT_EQ(util::base64Decode(file["FILEDATA"].get<std::string>()),
            "Use one code per sign-in. Regenerate after use.\n");
  EXPECT_EQ(failureMessage(postJson(target + "&secretId=2002&fileId=799", {})), "File not found");
  EXPECT_EQ(failureMessage(postJson(target + "&secretId=9999&fileId=701", {})), "Secret not found");
  EXPECT_EQ(failureMessage(postJson(target + "&secretId=2002", {})),
            "secretId and fileId are required");
}

// An unknown operation, an unknown REST path and a known POST-only operation sent as GET all
// answer 404 with the same message.
TEST_F(ApiRoutesTest, requestsForNoEndpointAnswer404) {
  for (const std::string target :
       {"/api/json/login?OPERATION_NAME=NOPE", "/api/rest/json/v1/nothing",
        "/api/json/secrets?OPERATION_NAME=DELETE_SECRETS&secretId=2001"}) {
    EXPECT_EQ(failureMessage(getJson(target, 404)), "Unknown request") << target;
  }
  // The GET above named a POST-only operation; nothing was deleted.
  EXPECT_FALSE(vaultSecret("2001").is_null());
}

// A deleted seed secret comes back after the admin reset, so the reset restores the seed vault
// rather than just clearing it.
TEST_F(ApiRoutesTest, adminResetRestoresTheSeedVault) {
  postJson("/api/json/secrets?OPERATION_NAME=DELETE_SECRETS", {{"secretId", "2001"}});
  EXPECT_TRUE(vaultSecret("2001").is_null());
  EXPECT_EQ(server.admin("POST", "/admin/reset")->status, 200);
  EXPECT_EQ(vaultSecret("2001")["SECRETNAME"], "GitHub");
}

}  // namespace
}  // namespace devserver::testing
