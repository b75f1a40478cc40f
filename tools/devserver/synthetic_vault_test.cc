/*
 * Checks that generated vaults are repeatable and look varied. vaultText serialises every secret
 * through writeVaultEntry, so that two vaults can be compared as single strings. The tests compare
 * different seeds and sizes, and take counts over a 20,000-secret vault against the base's folders
 * and types. They also list every synthetic domain.
 */
#include "devserver/synthetic_vault.h"

#include <gtest/gtest.h>

#include <set>

#include "devserver/secret_json.h"
#include "devserver/test_server.h"
#include "devserver/vault.h"
#include "util/base64.h"

namespace devserver::testing {
namespace {

// Secrets are written in the container's iteration order, so equal text also means equal order.
std::string vaultText(const VaultData& vault) {
  std::string text;
  for (const auto& [id, secret] : vault.secrets) {
    JsonWriter writer(text);
    writeVaultEntry(writer, *secret, vault.user.id);
  }
  return text;
}

TEST(SyntheticVaultTest, theSameSeedGivesTheSameVault) {
  const VaultData base = seedVault();
  const std::string first = vaultText(syntheticVault(base, 2000, 7));
  EXPECT_EQ(vaultText(syntheticVault(base, 2000, 7)), first);
  EXPECT_NE(vaultText(syntheticVault(base, 2000, 8)), first);
  // A larger vault starts with the smaller one, so sizes can be compared in a sweep.
  EXPECT_EQ(vaultText(syntheticVault(base, 3000, 7)).substr(0, first.size()), first);
}

TEST(SyntheticVaultTest, secretsLookLikeARealVault) {
  const VaultData base = seedVault();
  constexpr std::size_t kCount = 20'000;
  const VaultData vault = syntheticVault(base, kCount, 1);
  ASSERT_EQ(vault.secrets.size(), kCount);
  EXPECT_TRUE(vault.access_requests.empty());

  std::set<std::string> hosts;
  std::set<int64_t> types;
  std::set<std::string> names;
  std::size_t favourites = 0, shared_to_me = 0, shared_by_me = 0, controlled = 0, personal = 0;
  for (const auto& [id, secret] : vault.secrets) {
    ASSERT_FALSE(secret->name.empty());
    ASSERT_FALSE(secret->urls.empty());
    for (const auto& url : secret->urls) {
      ASSERT_EQ(url.rfind("https://", 0), 0u) << url;
    }
    // Only the first URL of each secret is counted. Host prefixes mean the more than 2000 distinct
    // hosts required come from up to 3072 domains with their subdomains.
    hosts.insert(normalisedHost(secret->url));
    names.insert(secret->name);
    types.insert(secret->type_id);
    const auto data = util::base64Decode(secret->secret_data);
    ASSERT_TRUE(data);
    EXPECT_GE(data->size(), 120u);
    EXPECT_LT(data->size(), 600u);
    EXPECT_FALSE(secret->description.empty());
    EXPECT_TRUE(secret->folder_id == 0 ||
                std::any_of(base.folders.begin(), base.folders.end(),
                            [&](const Folder& f) { return f.id == secret->folder_id; }));
    favourites += secret->favourite;
    // Booleans add as 0 or 1, so each counter is the number of secrets with that property.
    shared_to_me += secret->owner_id != vault.user.id;
    shared_by_me += !secret->user_shares.empty();
    controlled += secret->access_controlled;
    personal += secret->classification == "P";
  }
  EXPECT_GT(hosts.size(), 2000u);
  EXPECT_GT(names.size(), kCount / 2);
  const auto enabled = std::count_if(base.secret_types.begin(), base.secret_types.end(),
                                     [](const SecretType& type) { return type.enabled; });
  // Every enabled type must show up, which 20,000 draws still give despite the 70% weight on the
  // first type.
  EXPECT_EQ(types.size(), static_cast<std::size_t>(enabled));
  // Each property must be neither absent nor in half the vault; favourites, for example, are
  // expected at about 5%, roughly 1000 of 20,000.
  for (const std::size_t count : {favourites, shared_to_me, shared_by_me, controlled, personal}) {
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, kCount / 2);
  }
}

TEST(SyntheticVaultTest, drawsFromAFewThousandDistinctDomains) {
  std::set<std::string> domains;
  for (std::size_t i = 0; i < syntheticDomainCount(); ++i) {
    domains.insert(syntheticDomain(i));
  }
  // Equal sizes mean no two indices produce the same domain.
  EXPECT_EQ(domains.size(), syntheticDomainCount());
  EXPECT_GE(domains.size(), 3000u);
}

}  // namespace
}  // namespace devserver::testing
