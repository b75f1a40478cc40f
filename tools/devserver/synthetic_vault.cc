/*
 * Generates large, repeatable vaults for tests. SplitMix64 supplies every random choice,
 * syntheticDomain maps an index to a stem, an ending and a top-level domain, and syntheticVault
 * replaces the base's secrets with `count` generated ones built from the word tables. Each secret
 * takes its draws from one generator in a fixed order. So the same seed and count give the same
 * vault, and a larger count with the same seed starts with the same secrets. Types, folders,
 * policies and users come from the base, which needs at least one enabled secret type.
 */
#include "devserver/synthetic_vault.h"

#include <array>
#include <string_view>

#include "devserver/vault.h"
#include "util/base64.h"
#include "util/check.h"

namespace devserver {
namespace {

// Domains are brand words made of a stem and an ending, under one of a few top-level domains:
// 64 stems x 48 endings = 3072 domains.
constexpr std::array<std::string_view, 64> kStems = {
    "bright", "north", "clear",  "swift",   "silver", "blue",   "green",   "red",
    "stone",  "river", "cloud",  "iron",    "maple",  "cedar",  "harbor",  "summit",
    "falcon", "orbit", "pixel",  "quantum", "nova",   "terra",  "lumen",   "vector",
    "atlas",  "echo",  "delta",  "zen",     "apex",   "crest",  "prism",   "cobalt",
    "amber",  "birch", "coral",  "dune",    "ember",  "fjord",  "glacier", "hollow",
    "indigo", "jade",  "kite",   "lark",    "meadow", "nimbus", "oak",     "pine",
    "quartz", "raven", "sage",   "tide",    "umber",  "vale",   "willow",  "yonder",
    "zephyr", "arc",   "beacon", "canyon",  "drift",  "flint",  "grove",   "haven"};
// An ending is chosen by index / 64 % 48, so each ending follows all 64 stems in turn.
constexpr std::array<std::string_view, 48> kEndings = {
    "field", "works", "labs",  "ly",    "hub",    "base",  "point", "stack", "forge", "mint",
    "wave",  "path",  "gate",  "line",  "desk",   "cast",  "flow",  "link",  "mark",  "nest",
    "port",  "ridge", "shift", "spark", "sphere", "star",  "sync",  "tech",  "trail", "vault",
    "view",  "ware",  "wise",  "yard",  "zone",   "board", "cart",  "dock",  "feed",  "grid",
    "house", "kit",   "loop",  "media", "net",    "pay",   "soft",  "signal"};
constexpr std::array<std::string_view, 8> kTopLevel = {"com", "io",  "net", "org",
                                                       "co",  "dev", "app", "de"};
// The empty prefix gives the bare domain as the host.
constexpr std::array<std::string_view, 8> kHostPrefixes = {
    "", "www.", "app.", "login.", "portal.", "admin.", "mail.", "accounts."};
constexpr std::array<std::string_view, 6> kLoginPaths = {
    "/login", "/signin", "/", "/account/login", "/auth", "/users/sign_in"};
constexpr std::array<std::string_view, 16> kPurposes = {
    "Admin",   "Billing",    "Support", "Staging", "Production", "Team account",
    "Sandbox", "Reporting",  "API",     "Backup",  "Marketing",  "Finance",
    "Dev",     "Operations", "Sales",   "Personal"};
constexpr std::array<std::string_view, 12> kTags = {"finance", "shared", "infra",  "prod",
                                                    "legacy",  "vendor", "team",   "billing",
                                                    "monitor", "audit",  "social", "critical"};
// Each entry has one "{}", which syntheticVault replaces with the secret's domain.
constexpr std::array<std::string_view, 10> kDescriptions = {
    "Main administrator login for the {} console.",
    "Shared team credentials for {}; rotate every quarter.",
    "Billing contact account at {}.",
    "Read-only reporting access to {}.",
    "Service account used by the nightly jobs against {}.",
    "Owner account for {}; MFA codes are in the notes.",
    "Support portal login for {}.",
    "Sandbox environment at {} for integration tests.",
    "Legacy account at {}, kept for invoices until the contract ends.",
    "Marketing team's login for {} campaigns."};

// Only an ASCII lowercase first letter is raised, for example "bright" becomes "Bright"; other
// text is returned unchanged.
std::string capitalised(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  }
  return out;
}

// Each draw supplies eight bytes, lowest byte first, and the unused bytes of the last draw are
// dropped. For example, size 10 uses two draws and keeps two bytes of the second.
std::string randomBytes(SplitMix64& random, std::size_t size) {
  std::string bytes;
  bytes.reserve(size + 8);
  while (bytes.size() < size) {
    const uint64_t word = random.next();
    for (int i = 0; i < 8 && bytes.size() < size; ++i) {
      bytes += static_cast<char>((word >> (8 * i)) & 0xff);
    }
  }
  return bytes;
}

}  // namespace

// Adds a fixed increment to the state and mixes the sum with shifts and multiplications. The state
// alone fixes the sequence, so equal seeds give equal outputs.
uint64_t SplitMix64::next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// This is 64 stems times 48 endings, which is 3072.
std::size_t syntheticDomainCount() {
  return kStems.size() * kEndings.size();
}

// Indices 0 to 3071 give each stem and ending pair exactly once, and the top-level domain is mixed
// from the index. For example, index 65 gives stem 1 "north" and ending 1 "works", with (455 + 13)
// % 8 = 4 giving "co", so the domain is "northworks.co". Larger indices repeat the pairs.
std::string syntheticDomain(std::size_t index) {
  const auto stem = kStems[index % kStems.size()];
  const auto ending = kEndings[(index / kStems.size()) % kEndings.size()];
  const auto tld = kTopLevel[(index * 7 + index / 5) % kTopLevel.size()];
  return std::string(stem) + std::string(ending) + "." + std::string(tld);
}

// Any change to the number or order of draws below changes every later secret for a given seed and
// breaks reproducibility.
VaultData syntheticVault(VaultData base, std::size_t count, uint64_t seed) {
  std::vector<int64_t> type_ids;
  for (const auto& type : base.secret_types) {
    if (type.enabled) {
      // Enabled types are kept in the base's order, so the first enabled one gets the heavy share
      // below; an id that does not parse becomes 0.
      type_ids.push_back(parseId(type.id).value_or(0));
    }
  }
  // Generation stops here when no type is enabled, since below(0) would take a remainder by zero.
  KEYRONA_CHECK(!type_ids.empty());
  // Only secrets and access requests are replaced; users, folders, policies and types stay as they
  // are in the base.
  base.secrets.clear();
  base.access_requests.clear();
  SplitMix64 random(seed);
  const int64_t me = base.user.id;
  // Secret i always gets id 100000 + i, so a larger count only adds secrets after those of a
  // smaller one.
  constexpr int64_t kFirstId = 100'000;
  constexpr int64_t kEpochMs = 1'600'000'000'000;
  constexpr int64_t kThreeYearsMs = 3LL * 365 * 24 * 3600 * 1000;

  for (std::size_t i = 0; i < count; ++i) {
    Secret secret;
    secret.id = kFirstId + static_cast<int64_t>(i);
    const std::size_t domain_index = random.below(syntheticDomainCount());
    const std::string domain = syntheticDomain(domain_index);
    // The brand reuses domain_index, so the name matches the domain; index 65 gives "Northworks".
    const auto brand = capitalised(kStems[domain_index % kStems.size()]) +
                       std::string(kEndings[(domain_index / kStems.size()) % kEndings.size()]);
    secret.name = brand + " " + std::string(kPurposes[random.below(kPurposes.size())]);
    // About 40% of names get a number from 0 to 99 appended, which spreads out repeated brand and
    // purpose pairs.
    if (random.chance(40)) {
      secret.name += " " + std::to_string(random.below(100));
    }
    // Web logins dominate a real vault; the other types share the rest.
    secret.type_id = type_ids[random.chance(70) ? 0 : random.below(type_ids.size())];
    // Each secret gets one to three URLs on its domain, and the first of them becomes secret.url.
    const std::size_t url_count = 1 + random.below(3);
    for (std::size_t u = 0; u < url_count; ++u) {
      const auto host = std::string(kHostPrefixes[random.below(kHostPrefixes.size())]) + domain;
      secret.urls.push_back("https://" + host +
                            std::string(kLoginPaths[random.below(kLoginPaths.size())]));
    }
    secret.url = secret.urls.front();
    const auto description = kDescriptions[random.below(kDescriptions.size())];
    const auto slot = description.find("{}");
    secret.description = std::string(description.substr(0, slot)) + domain +
                         std::string(description.substr(slot + 2));
    // Zero to three tags are joined with commas and no spaces; the same tag may appear more than
    // once.
    const std::size_t tag_count = random.below(4);
    for (std::size_t t = 0; t < tag_count; ++t) {
      secret.tags += (t == 0 ? "" : ",") + std::string(kTags[random.below(kTags.size())]);
    }
    // Ciphertext-sized: an encrypted field list is a few hundred bytes of Base64.
    secret.secret_data = util::base64Encode(randomBytes(random, 120 + random.below(480)));
    secret.classification = random.chance(35) ? "P" : "E";
    secret.favourite = random.chance(5);
    // About 70% of secrets go into a folder when the base has folders; the rest keep the default
    // folder_id.
    if (!base.folders.empty() && random.chance(70)) {
      secret.folder_id = base.folders[random.below(base.folders.size())].id;
    }
    if (!base.policies.empty()) {
      secret.policy_id = base.policies[random.below(base.policies.size())].id;
    }
    secret.owner_id = me;
    secret.sharing_level = kManageLevel;
    // A draw of 0–9 makes another user the owner at view or modify level, and 10–19 shares the
    // secret at view level with one other user. In both cases the user draw is made anyway, and
    // drawing oneself leaves the secret owned and unshared.
    const auto sharing = random.below(100);
    if (sharing < 10 && !base.users.empty()) {
      const auto& other = base.users[random.below(base.users.size())];
      if (other.id != me) {
        secret.owner_id = other.id;
        secret.sharing_level = random.chance(50) ? kViewLevel : kModifyLevel;
      }
    } else if (sharing < 20 && !base.users.empty()) {
      const auto& other = base.users[random.below(base.users.size())];
      if (other.id != me) {
        secret.user_shares.push_back({other.id, kViewLevel});
      }
    }
    // Autologin is on for about 90% of secrets, autosubmit for about 80%, and access control for
    // about 1%.
    secret.autologin = !random.chance(10);
    secret.autosubmit = !random.chance(20);
    secret.access_controlled = random.chance(1);
    secret.creation_time = kEpochMs + static_cast<int64_t>(random.below(kThreeYearsMs));
    // Each secret is stored as an immutable shared object keyed by its id.
    base.secrets[secret.id] = std::make_shared<const Secret>(std::move(secret));
  }
  return base;
}

}  // namespace devserver
