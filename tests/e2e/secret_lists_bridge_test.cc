// The secret lists, folders and domain matching through the real keyrona-extension, after a
// sync of keyrona-devserver's seeded vault.

#include <gtest/gtest.h>

#include "console/bridge_client.h"
#include "support/extension_over_bridge.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;

using Strings = std::vector<std::string>;

// The values of `field` in the list under `key` of a dispatch's payload.
Strings listed(const std::optional<util::Json>& dispatch, std::string_view key,
               std::string_view field = "secretname") {
  Strings values;
  if (dispatch && dispatch->contains("userInfo")) {
    for (const auto& entry : (*dispatch)["userInfo"].value(key, util::Json::array())) {
      values.push_back(entry.value(field, "?"));
    }
  }
  return values;
}

class SecretListsBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }

  // Signs in with `keyrona signin --headless`, starts the extension, unlocks and syncs.
  std::unique_ptr<BridgeClient> syncedHost() {
    signIn();
    if (HasFatalFailure()) {
      return nullptr;
    }
    auto host = startHost();
    if (!host) {
      return nullptr;
    }
    host->sendPageMessage("setMasterKey", util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
    host->sendPageMessage("sync", std::nullopt);
    return host;
  }
};

TEST_F(SecretListsBridgeTest, theSyncedVaultIsListedSearchedMatchedAndBrowsed) {
  auto host = syncedHost();
  ASSERT_TRUE(host);

  // The load ends with the first page; the page asks for it again.
  const auto loaded = host->waitForDispatch("populateSecrets", kWait);
  ASSERT_TRUE(loaded.has_value());
  host->sendPageMessage("getVaultData", std::nullopt);
  const auto first = host->waitForDispatch("populateSecrets", kWait);
  ASSERT_TRUE(first.has_value());
  const util::Json& page = (*first)["userInfo"];
  EXPECT_EQ(page["count"], 44);
  EXPECT_EQ(page["offSet"], 0);
  EXPECT_EQ(page["limit"], 50);
  const Strings names = listed(first, "secrets");
  ASSERT_EQ(names.size(), 44U);
  EXPECT_EQ(Strings(names.begin(), names.begin() + 5),
            (Strings{"Adobe Creative Cloud", "Alarm system code", "Apple App Store Connect",
                     "apple developer", "AWS root account"}));
  EXPECT_EQ(page["secretTypes"].size(), 9U);

  host->sendPageMessage("getSecrets",
                        util::Json{{"offset", 0}, {"search", "BANK"}, {"filter", "favorites"}});
  const auto searched = host->waitForDispatch("populateSecrets", kWait);
  EXPECT_EQ(listed(searched, "secrets"), Strings{"Harbor Bank online banking"});

  // Hosts decide: a domain is not offered the secrets of a longer name that ends with it.
  for (const auto& [domain, expected] :
       {std::pair{"google.com", Strings{"Google Play Console", "Google Workspace admin"}},
        {"github.com", Strings{"GitHub"}},
        {"bank.example", Strings{}}}) {
    host->sendPageMessage("zIconClicked", util::Json{{"domain", domain}});
    const auto matched = host->waitForDispatch("show_secrets_list_for_frame", kWait);
    ASSERT_TRUE(matched.has_value()) << domain;
    EXPECT_EQ((*matched)["userInfo"]["isLoggedIn"], true) << domain;
    EXPECT_EQ(listed(matched, "secretnames"), expected) << domain;
  }

  host->sendPageMessage("getFolderSecrets", util::Json{{"id", "41"}});
  EXPECT_EQ(listed(host->waitForDispatch("loadFolderSecrets", kWait), "secrets"),
            (Strings{"Alarm system code", "Home Wi-Fi", "Passport", "Personal email"}));

  host->sendPageMessage("getFoldersData", std::nullopt);
  const auto folders = host->waitForDispatch("populateFoldersData", kWait);
  EXPECT_EQ(listed(folders, "folders", "name"),
            (Strings{"Engineering", "Finance", "Marketing", "Personal", "Vendor Accounts"}));
  host->sendPageMessage("searchFolder", util::Json{{"search", "FINANCE"}});
  EXPECT_EQ(listed(host->waitForDispatch("populateFoldersData", kWait), "folders", "name"),
            (Strings{"Finance", "finance team"}));
  EXPECT_EQ(host->closeAndWait(), 0);
}

}  // namespace
