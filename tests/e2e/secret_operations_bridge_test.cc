// The secret operations and the in-page menu through the real keyrona-extension against
// keyrona-devserver: a secret added, edited, marked as a favourite and deleted, each change seen
// by the local lists at once; the in-page menu of a domain; an attached file of 3 MiB.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "console/bridge_client.h"
#include "console/frame_text.h"
#include "support/extension_over_bridge.h"
#include "util/base64.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;

util::Json payloadOf(const std::optional<util::Json>& dispatch) {
  if (!dispatch || !dispatch->contains("userInfo")) {
    return util::Json::object();
  }
  return (*dispatch)["userInfo"];
}

std::vector<std::string> namesIn(const util::Json& list, const std::string& key) {
  std::vector<std::string> names;
  for (const auto& entry : list) {
    names.push_back(entry.value(key, ""));
  }
  return names;
}

class SecretOperationsBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }

  // Signs in, starts the extension, unlocks and loads the seeded vault.
  std::unique_ptr<BridgeClient> startUnlocked() {
    signIn();
    auto host = startHost();
    if (!host) {
      return nullptr;
    }
    host->sendPageMessage("setMasterKey", util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
    host->sendPageMessage("sync", std::nullopt);
    EXPECT_TRUE(host->waitForDispatch("populateSecrets", kWait).has_value());
    return host;
  }

  // The names that the in-field icon lists for `domain`, from the local store.
  static std::vector<std::string> listedFor(BridgeClient& host, const std::string& domain) {
    host.sendPageMessage("zIconClicked", util::Json{{"domain", domain}});
    const util::Json list = payloadOf(host.waitForDispatch("show_secrets_list_for_frame", kWait));
    return namesIn(list.value("secretnames", util::Json::array()), "secretname");
  }

  // The favourites of the page's list (page 0), from the local store.
  static std::vector<std::string> favourites(BridgeClient& host) {
    host.sendPageMessage("getSecrets", util::Json{{"offset", 0}, {"filter", "favorites"}});
    return namesIn(payloadOf(host.waitForDispatch("populateSecrets", kWait))["secrets"],
                   "secretname");
  }
};

TEST_F(SecretOperationsBridgeTest, aSecretIsAddedEditedMarkedAndDeletedAndTheListsFollow) {
  auto host = startUnlocked();
  ASSERT_TRUE(host);

  host->sendPageMessage("addSecret",
                        util::Json{{"secretname", "Zebra wiki"},
                                   {"accounttype", "1"},
                                   {"secretmultipleurl", {"https://wiki.zebra.example"}},
                                   {"secretData", "c2VjcmV0"}});
  const auto added = host->waitForDispatch("secretAdded", kWait);
  ASSERT_TRUE(added.has_value());
  EXPECT_FALSE(added->contains("userInfo"));
  EXPECT_EQ(listedFor(*host, "zebra.example"), std::vector<std::string>{"Zebra wiki"});

  // The new secret's identifier, as the lists give it.
  host->sendPageMessage("getSecrets", util::Json{{"offset", 0}, {"search", "zebra"}});
  const util::Json found = payloadOf(host->waitForDispatch("populateSecrets", kWait));
  ASSERT_EQ(found["secrets"].size(), 1U) << found;
  const std::string id = found["secrets"][0].value("secretid", "");

  host->sendPageMessage(
      "saveEditedSecret",
      util::Json{{"secret_auto_id", id}, {"secretname", "Zebra team wiki"}, {"accounttype", "1"}});
  const util::Json updated = payloadOf(host->waitForDispatch("secretUpdated", kWait));
  EXPECT_EQ(updated.value("secretname", ""), "Zebra team wiki");
  const auto told_popup = host->waitFor(
      [](const util::Json& m) {
        const auto call = console::parsePopupScript(m.value("script", ""));
        return m.value("type", "") == "popup.evaluate" && call && call->name == "secretUpdated" &&
               !call->json_text;
      },
      kWait);
  EXPECT_TRUE(told_popup.has_value());
  EXPECT_EQ(listedFor(*host, "zebra.example"), std::vector<std::string>{"Zebra team wiki"});

  // A favourite is not answered: the local list shows it once the server has accepted it.
  const auto before = favourites(*host);
  ASSERT_EQ(std::count(before.begin(), before.end(), "Zebra team wiki"), 0);
  host->sendPopupCommand("changeFavorites", util::Json{{"id", id}, {"favorite", true}});
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  std::vector<std::string> marked = favourites(*host);
  while (std::count(marked.begin(), marked.end(), "Zebra team wiki") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    marked = favourites(*host);
  }
  EXPECT_EQ(marked.size(), before.size() + 1);
  EXPECT_EQ(std::count(marked.begin(), marked.end(), "Zebra team wiki"), 1);

  host->sendPageMessage("deleteSecret", util::Json{{"id", id}});
  EXPECT_EQ(payloadOf(host->waitForDispatch("secretDeleted", kWait)), (util::Json{{"id", id}}));
  EXPECT_EQ(listedFor(*host, "zebra.example"), std::vector<std::string>{});
  EXPECT_EQ(host->closeAndWait(), 0);
}

TEST_F(SecretOperationsBridgeTest, theInPageMenuOfADomain) {
  auto host = startUnlocked();
  ASSERT_TRUE(host);

  // The context-menu item of an unlocked vault asks the page to draw the menu.
  host->sendFrame({{"type", "contextMenu.command"},
                   {"page", host->currentPage()},
                   {"tab", host->currentTab()},
                   {"command", "keyrona"},
                   {"userInfo", {{"x", 10}}}});
  EXPECT_EQ(payloadOf(host->waitForDispatch("showContextMenu", kWait)), (util::Json{{"x", 10}}));

  // "autofill_subdomains" is "true" after the first load: the parent domain's secrets.
  host->sendPageMessage("getContextMenuData", util::Json{{"domain", "www.github.com"},
                                                         {"parentDomain", "github.com"},
                                                         {"url", "https://www.github.com/login"}});
  const util::Json menu = payloadOf(host->waitForDispatch("populateContextMenuData", kWait));
  EXPECT_FALSE(menu.contains("pointer"));
  const auto names = namesIn(menu.value("secrets", util::Json::array()), "secretname");
  ASSERT_NE(std::find(names.begin(), names.end(), "GitHub"), names.end()) << menu;

  host->sendPageMessage("getSubMenuData", util::Json{{"secret", menu["secrets"][0]},
                                                     {"accounttype", "1"},
                                                     {"url", "https://www.github.com/login"}});
  const util::Json sub_menu = payloadOf(host->waitForDispatch("loadSubMenuData", kWait));
  EXPECT_EQ(sub_menu["frameurl"], "https://www.github.com/login");
  EXPECT_TRUE(sub_menu["fields"].is_array()) << sub_menu;

  host->sendPageMessage("fillSpecificField", util::Json{{"secretId", "2001"},
                                                        {"fieldName", "password"},
                                                        {"frameurl", "https://github.com/login"}});
  const util::Json fill = payloadOf(host->waitForDispatch("fillSpecificField", kWait));
  const auto data = util::base64Decode(fill.value("secretData", ""));
  ASSERT_TRUE(data);
  EXPECT_EQ(util::Json::parse(*data).value("username", ""), "halden-ops");
  EXPECT_EQ(fill["fieldName"], "password");
  EXPECT_EQ(host->closeAndWait(), 0);
}

// A seed whose secret 2002 carries a third file of 3 MiB.
class LargeAttachmentBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override {
    const auto seed_path =
        std::filesystem::path(KEYRONA_EXTENSION_PATH).parent_path() / "keyrona-devserver-seed.json";
    std::ifstream in(seed_path);
    util::Json seed = util::Json::parse(in);
    for (std::size_t i = 0; i < kContentSize; ++i) {
      content_.push_back(static_cast<char>('a' + (i * 7919 % 26)));
    }
    for (auto& secret : seed["secrets"]) {
      if (secret["id"] == "2002") {
        secret["files"].push_back({{"id", "703"}, {"name", "large.txt"}, {"text", content_}});
      }
    }
    const auto large_seed = temp_.path() / "seed.json";
    std::ofstream(large_seed) << seed.dump();
    ASSERT_NO_FATAL_FAILURE(startServer({"--seed-file", large_seed.string()}));
  }

  static constexpr std::size_t kContentSize = 3 * 1024 * 1024;
  std::string content_;
};

TEST_F(LargeAttachmentBridgeTest, aFileOfThreeMebibytesReachesThePageIntact) {
  signIn();
  ASSERT_FALSE(HasFatalFailure());
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPageMessage("getSecretFile", util::Json{{"secretId", "2002"}, {"fileId", "703"}});
  const util::Json file = payloadOf(host->waitForDispatch("saveFile", kWait));
  const auto bytes = util::base64Decode(file.value("fileData", ""));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), kContentSize);
  EXPECT_TRUE(*bytes == content_);

  host->sendPageMessage("getSecretFile", util::Json{{"secretId", "2002"}, {"fileId", "799"}});
  EXPECT_EQ(payloadOf(host->waitForDispatch("saveFile", kWait)), (util::Json{{"fileData", ""}}));
  EXPECT_TRUE(host->waitForLogLine("Error fetching file", kWait));
  EXPECT_EQ(host->closeAndWait(), 0);
}

}  // namespace
