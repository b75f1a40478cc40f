#include "devserver/seed_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "devserver/test_server.h"

namespace devserver::testing {
namespace {

int depthOf(const Folder& folder, const std::vector<Folder>& folders) {
  int depth = 1;
  for (int64_t parent = folder.parent_id; parent != 0; ++depth) {
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const Folder& f) { return f.id == parent; });
    if (it == folders.end()) {
      return -1;
    }
    parent = it->parent_id;
  }
  return depth;
}

TEST(SeedDataTest, demoVaultHoldsEverythingTheDemoShows) {
  const VaultData vault = seedVault();
  const int64_t me = vault.user.id;
  EXPECT_GE(vault.secrets.size(), 40u);

  std::set<int64_t> types_used;
  std::set<std::string> classifications;
  std::set<int> levels;
  bool shared_by_me = false, shared_to_me = false, favourite = false, access_controlled = false,
       attachment = false, requested = false;
  for (const auto& [id, secret] : vault.secrets) {
    types_used.insert(secret->type_id);
    classifications.insert(secret->classification);
    levels.insert(secret->sharing_level);
    shared_by_me |= secret->owner_id == me && !secret->user_shares.empty();
    shared_to_me |= secret->owner_id != me;
    favourite |= secret->favourite;
    access_controlled |= secret->access_controlled;
    attachment |= !secret->files.empty();
    requested |= secret->access_request_id != 0;
    const auto known = [&](const auto& list, auto id_of) {
      return std::any_of(list.begin(), list.end(), [&](const auto& e) { return id_of(e); });
    };
    EXPECT_TRUE(known(vault.secret_types, [&](const SecretType& t) {
      return t.id == std::to_string(secret->type_id);
    })) << id;
    EXPECT_TRUE(secret->folder_id == 0 ||
                known(vault.folders, [&](const Folder& f) { return f.id == secret->folder_id; }))
        << id;
    EXPECT_TRUE(
        secret->policy_id == 0 ||
        known(vault.policies, [&](const PasswordPolicy& p) { return p.id == secret->policy_id; }))
        << id;
  }
  EXPECT_GE(types_used.size(), 6u);
  EXPECT_EQ(classifications, (std::set<std::string>{"E", "P"}));
  EXPECT_EQ(levels, (std::set<int>{kViewLevel, kModifyLevel, kManageLevel}));
  EXPECT_TRUE(shared_by_me && shared_to_me && favourite && access_controlled && attachment &&
              requested);

  EXPECT_GE(vault.folders.size(), 8u);
  int deepest = 0;
  for (const auto& folder : vault.folders) {
    EXPECT_GT(depthOf(folder, vault.folders), 0) << folder.name;
    deepest = std::max(deepest, depthOf(folder, vault.folders));
  }
  EXPECT_GE(deepest, 3);

  EXPECT_EQ(vault.policies.size(), 3u);
  EXPECT_EQ(std::count_if(vault.policies.begin(), vault.policies.end(),
                          [](const PasswordPolicy& p) { return p.is_default; }),
            1);
  EXPECT_FALSE(vault.never_save_urls.empty());
  for (const char* key :
       {"ALLOW_MULTIPLE_URL", "INACTIVE_TIMEOUT", "ALLOW_ADD_SECRETS", "PERSONAL_SECRETS",
        "PASSPHRASE_PASTE", "ALLOW_SHARING_SECRETS", "SHOW_USER_DEFINED_SECRETTYPE"}) {
    EXPECT_TRUE(vault.user_config.contains(key)) << key;
  }
  const bool multi_step =
      std::any_of(vault.recordings.begin(), vault.recordings.end(), [](const auto& host) {
        return std::any_of(host.second.begin(), host.second.end(), [](const Recording& r) {
          return r.is_default && util::Json::parse(r.steps).size() >= 2;
        });
      });
  EXPECT_TRUE(multi_step);
  // The accepted passphrase value travels unescaped in the vault-load URL.
  EXPECT_EQ(vault.auth_pass.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SeedDataTest, errorsNameTheEntryAtFault) {
  const util::Json valid = {
      {"user", {{"id", "1"}, {"email", "a@b.example"}, {"name", "A"}, {"picture", "iVBO"}}},
      {"authPass", "00"},
      {"account", util::Json::object()},
      {"orgKeys", util::Json::object()},
      {"userConfig", util::Json::object()},
      {"policyUsage", "ENFORCE"},
      {"secretTypes", {{{"id", "1"}, {"name", "Web"}}}},
      {"secrets", {{{"id", "7"}, {"name", "S"}, {"type", "1"}}}}};
  ASSERT_TRUE(parseSeed(valid.dump()).ok()) << parseSeed(valid.dump()).error().message;

  struct Case {
    std::function<void(util::Json&)> change;
    std::string message;
  };
  const Case cases[] = {
      {[](util::Json& s) { s.erase("user"); }, "seed.user must be present"},
      {[](util::Json& s) { s["user"]["picture"] = "***"; }, "seed.user.picture must be Base64"},
      {[](util::Json& s) { s["userConfig"]["INACTIVE_TIMEOUT"] = 15; },
       "seed.userConfig.INACTIVE_TIMEOUT must be a string"},
      {[](util::Json& s) { s["secrets"][0]["id"] = "x7"; },
       "seed.secrets[0].id must be decimal text"},
      {[](util::Json& s) { s["secrets"][0]["favourite"] = "yes"; },
       "seed.secrets[0].favourite must be a boolean"},
      {[](util::Json& s) { s["secrets"].push_back(s["secrets"][0]); },
       "seed.secrets[1].id repeats secret 7"},
      {[](util::Json& s) { s["secrets"][0]["classification"] = "X"; },
       "seed.secrets[0].classification must be \"P\" or \"E\""},
      {[](util::Json& s) {
         s["accessRequests"] = {{{"id", "9"}, {"secret", "7"}}};
       },
       "seed.accessRequests[0].secret must name an access-controlled secret"},
      {[](util::Json& s) { s["folders"] = "none"; }, "seed.folders must be a list"},
  };
  for (const auto& c : cases) {
    util::Json seed = valid;
    c.change(seed);
    const auto result = parseSeed(seed.dump());
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
  EXPECT_EQ(parseSeed("{").error().message, "the seed file is not JSON");
}

// The seed is found beside the program in a build folder, in share/keyrona/ of an installed
// tree (bin/../share/keyrona), and in the source tree otherwise.
TEST(SeedDataTest, defaultSeedIsBesideTheProgramThenInstalledThenInTheSourceTree) {
  const ScratchDirectory scratch;
  const std::filesystem::path& prefix = scratch.path;
  const auto program = prefix / "bin" / "keyrona-devserver";
  const auto installed = prefix / "share" / "keyrona" / KEYRONA_DEVSERVER_SEED_NAME;
  const auto beside = prefix / "bin" / KEYRONA_DEVSERVER_SEED_NAME;
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::create_directories(beside.parent_path());

  EXPECT_EQ(defaultSeedPath(program), std::filesystem::path(KEYRONA_DEVSERVER_SEED_FILE));
  std::ofstream(installed) << "{}";
  EXPECT_EQ(defaultSeedPath(program), installed);
  std::ofstream(beside) << "{}";
  EXPECT_EQ(defaultSeedPath(program), beside);
}

}  // namespace
}  // namespace devserver::testing
