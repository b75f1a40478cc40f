// Figures for the secret list's queries on a synthetic vault of 100,000 secrets, each measured
// twice in one run: with the in-memory search index (as the extension runs) and with the
// store's own queries alone (the plain scan: LIKE-style tests over the four fields, ORDER BY
// name, LIMIT, COUNT). Prints median and p99 per case.
//
//   cmake --preset release && cmake --build --preset release --target keyrona_query_bench
//   build/release/bin/keyrona_query_bench [secrets] [runs] [index-only]
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extension/popover_controller.h"
#include "extension/requester.h"
#include "extension/store_secret_listing.h"
#include "platform/frame_codec.h"
#include "platform/log.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "util/base64.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullLog final : public platform::Log {
 public:
  void line(std::string_view) override {}
};

// SplitMix64: the same sequence on every machine and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// A vault shaped like the stand-in server's synthetic one, stored as the vault load stores it:
// brand names over 3,072 domains, one to three login URLs each, descriptions naming the
// domain, a few tags, about 1 KB of Base64 ciphertext.
constexpr std::array<std::string_view, 64> kStems = {
    "bright", "north", "clear",  "swift",   "silver", "blue",   "green",   "red",
    "stone",  "river", "cloud",  "iron",    "maple",  "cedar",  "harbor",  "summit",
    "falcon", "orbit", "pixel",  "quantum", "nova",   "terra",  "lumen",   "vector",
    "atlas",  "echo",  "delta",  "zen",     "apex",   "crest",  "prism",   "cobalt",
    "amber",  "birch", "coral",  "dune",    "ember",  "fjord",  "glacier", "hollow",
    "indigo", "jade",  "kite",   "lark",    "meadow", "nimbus", "oak",     "pine",
    "quartz", "raven", "sage",   "tide",    "umber",  "vale",   "willow",  "yonder",
    "zephyr", "arc",   "beacon", "canyon",  "drift",  "flint",  "grove",   "haven"};
constexpr std::array<std::string_view, 48> kEndings = {
    "field", "works", "labs",  "ly",    "hub",    "base",  "point", "stack", "forge", "mint",
    "wave",  "path",  "gate",  "line",  "desk",   "cast",  "flow",  "link",  "mark",  "nest",
    "port",  "ridge", "shift", "spark", "sphere", "star",  "sync",  "tech",  "trail", "vault",
    "view",  "ware",  "wise",  "yard",  "zone",   "board", "cart",  "dock",  "feed",  "grid",
    "house", "kit",   "loop",  "media", "net",    "pay",   "soft",  "signal"};
constexpr std::array<std::string_view, 8> kTopLevel = {"com", "io",  "net", "org",
                                                       "co",  "dev", "app", "de"};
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
constexpr std::array<std::string_view, 6> kDescriptions = {
    "Main administrator login for the {} console.",
    "Shared team credentials for {}; rotate every quarter.",
    "Billing contact account at {}.",
    "Service account used by the nightly jobs against {}.",
    "Support portal login for {}.",
    "Legacy account at {}, kept for invoices until the contract ends."};

std::string domainOf(std::size_t index) {
  return std::string(kStems[index % kStems.size()]) +
         std::string(kEndings[(index / kStems.size()) % kEndings.size()]) + "." +
         std::string(kTopLevel[(index * 7 + index / 5) % kTopLevel.size()]);
}
constexpr std::size_t kDomainCount = kStems.size() * kEndings.size();

std::vector<store::Secrets> syntheticVault(std::size_t count) {
  Random random(20240611);
  std::vector<store::Secrets> secrets;
  secrets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    store::Secrets s;
    s.secretId = 100'000 + static_cast<std::int64_t>(i);
    const std::size_t d = random.below(kDomainCount);
    const std::string domain = domainOf(d);
    std::string brand(kStems[d % kStems.size()]);
    brand[0] = static_cast<char>(brand[0] - 'a' + 'A');
    brand += kEndings[(d / kStems.size()) % kEndings.size()];
    std::string name = brand + " " + std::string(kPurposes[random.below(kPurposes.size())]);
    if (random.chance(40)) {
      name += " " + std::to_string(random.below(100));
    }
    s.secret_name = name;
    util::Json urls = util::Json::array();
    const std::size_t url_count = 1 + random.below(3);
    for (std::size_t u = 0; u < url_count; ++u) {
      urls.push_back("https://" + std::string(kHostPrefixes[random.below(kHostPrefixes.size())]) +
                     domain + std::string(kLoginPaths[random.below(kLoginPaths.size())]));
    }
    s.secret_url = urls.front().get<std::string>();
    s.secret_urls = util::dumpCompact(util::Json{{"urls", urls}});
    const std::string_view description = kDescriptions[random.below(kDescriptions.size())];
    const std::size_t slot = description.find("{}");
    s.secret_description = std::string(description.substr(0, slot)) + domain +
                           std::string(description.substr(slot + 2));
    std::string tags;
    const std::size_t tag_count = random.below(4);
    for (std::size_t t = 0; t < tag_count; ++t) {
      tags += (t == 0 ? "" : ",") + std::string(kTags[random.below(kTags.size())]);
    }
    if (!tags.empty()) {
      s.tags = tags;
    }
    std::string cipher(760, '\0');
    for (char& c : cipher) {
      c = static_cast<char>(random.next() & 0xff);
    }
    s.secretData = util::base64Encode(cipher);  // about 1 KB
    s.classification = random.chance(35) ? "P" : "E";
    s.is_favorite = random.chance(5);
    s.is_shared_to_users = random.chance(10);
    if (random.chance(20)) {
      s.sharing_direction = random.chance(50) ? "SHARED_BY_ME" : "SHARED_TO_ME";
    }
    s.secret_type_id = 1 + static_cast<std::int64_t>(random.below(6));
    s.sharing_level = 3;
    s.autologin = true;
    s.autosubmit = !random.chance(20);
    s.creation_time = 1'600'000'000'000 + static_cast<std::int64_t>(random.below(1'000'000'000));
    secrets.push_back(std::move(s));
  }
  return secrets;
}

// Answers the popup as the extension does: the popup script, in a bridge message, in frames.
class FramingPopup final : public extension::PopupMessenger {
 public:
  void sendPopupMessage(std::string_view name, const extension::Payload& data) override {
    const util::Json message = {{"type", "popup.evaluate"},
                                {"script", extension::PopoverController::popupScript(name, data)}};
    frames = platform::frameMessage(util::dumpCompact(message), ++chunk_id);
    bytes = 0;
    for (const auto& frame : frames) {
      bytes += frame.size();
    }
  }
  std::vector<std::string> frames;
  std::size_t bytes = 0;
  std::uint64_t chunk_id = 0;
};

struct Figures {
  double median_ms;
  double p99_ms;
};

Figures measure(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  run();  // warm up
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
  };
  return {at(0.5), at(0.99)};
}

void row(std::string_view label, const Figures& indexed, const Figures& plain) {
  std::printf("%-46s %9.3f %9.3f   %9.3f %9.3f\n", std::string(label).c_str(), indexed.median_ms,
              indexed.p99_ms, plain.median_ms, plain.p99_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  // Skips the plain scan, for quick looks at the index's figures.
  const bool index_only = argc > 3 && std::string_view(argv[3]) == "index-only";

  std::string pattern = (std::filesystem::temp_directory_path() / "keyrona-qbench-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  NullLog log;
  store::KvDB db(dir, log);
  store::SecretSearchIndex index(db);

  const auto vault = syntheticVault(count);
  std::size_t searched_bytes = 0;
  for (const auto& s : vault) {
    searched_bytes += s.secret_name.value_or("").size() + s.secret_urls.value_or("").size() +
                      s.secret_description.value_or("").size() + s.tags.value_or("").size();
  }
  auto start = Clock::now();
  if (!db.replaceRecords(vault)) {
    std::fprintf(stderr, "could not fill the store\n");
    return 1;
  }
  const double replace_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Secret types with field lists, as the vault load stores them; every list reply carries them.
  std::vector<store::SecretTypes> types;
  for (const std::string_view name : {"Web Account", "Windows", "Unix", "Card", "Bank Account",
                                      "Secure Note", "Database", "API Key"}) {
    util::Json fields = util::Json::array();
    for (const std::string_view field : {"username", "password", "url", "notes", "otp"}) {
      fields.push_back({{"name", field}, {"label", field}, {"type", "text"}, {"mandatory", false}});
    }
    types.push_back({.id = std::to_string(types.size() + 1),
                     .name = std::string(name),
                     .status = true,
                     .fields = fields});
  }
  db.replaceRecords(types);
  db.setSetting("data_loaded", "true");
  db.setSetting("secrets_per_page", "50");
  db.setSetting("ALLOW_ADD_SECRETS", "true");
  db.setSetting("ALLOW_SHARING_SECRETS", "true");
  // As the vault load does: the index is built from the records it has just stored.
  start = Clock::now();
  index.refresh(vault);
  const double index_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  std::printf("%zu secrets, %.1f MB of searched text; %d runs per case\n", count,
              static_cast<double>(searched_bytes) / 1e6, runs);
  std::printf(
      "replace all secrets (one transaction): %.0f ms; then build the search index from\n"
      "the stored records: %.0f ms\n\n",
      replace_ms, index_ms);

  store::SecretQuery indexed_query(db, &index);
  store::SecretQuery plain_query(db, nullptr);
  const bool skip_plain = index_only;
  store::ReferenceQuery reference(db, log);
  FramingPopup popup;
  extension::StoreSecretListing indexed_listing(
      {.db = db, .secrets = indexed_query, .reference = reference, .log = log});
  extension::StoreSecretListing plain_listing(
      {.db = db, .secrets = plain_query, .reference = reference, .log = log});
  const auto requester = extension::Requester::forPopup(popup);

  std::printf("%-46s %9s %9s   %9s %9s\n", "case (ms)", "index med", "p99", "plain med", "p99");
  const auto keystroke = [&](std::string_view label, const std::string& text) {
    const auto with = [&](extension::StoreSecretListing& listing) {
      return measure(runs, [&] {
        listing.sendSecretsPage(requester, {.offset = 0, .search = text, .filter = std::nullopt});
      });
    };
    const Figures a = with(indexed_listing);
    const std::size_t bytes = popup.bytes;
    const Figures b = skip_plain ? Figures{0, 0} : with(plain_listing);
    row(std::string(label) + " \"" + text + "\" (" + std::to_string(bytes / 1024) + " KB)", a, b);
  };
  std::printf("popup search keystroke: page 0 + count, serialised to bridge frames\n");
  for (const std::string text : {"mail", "admin", "bright", "portal", "billing", "zephyrwave",
                                 "Finance", "login.n", "nothing1"}) {
    keystroke("  3-8+ chars", text);
  }
  for (const std::string text : {"a", "q", "br", "zz"}) {
    keystroke("  1-2 chars", text);
  }
  std::printf("\nof which the index alone: the page's positions and the count\n");
  for (const std::string text : {"mail", "admin", "portal", "nothing1", "a"}) {
    const Figures a = measure(
        runs, [&] { index.search({.folded_text = text, .filter = {}, .limit = 50, .offset = 0}); });
    row("  \"" + text + "\"", a, Figures{0, 0});
  }
  std::printf("\nfirst page without search text\n");
  {
    const auto first = [&](extension::StoreSecretListing& listing) {
      return measure(runs, [&] { listing.sendFirstPage(requester); });
    };
    const Figures a = first(indexed_listing);
    const Figures b = skip_plain ? Figures{0, 0} : first(plain_listing);
    row("  getVaultData (popup, page 0)", a, b);
    const auto favourites = [&](extension::StoreSecretListing& listing) {
      return measure(runs, [&] {
        listing.sendSecretsPage(
            requester, {.offset = 3, .search = std::nullopt, .filter = std::string("favorites")});
      });
    };
    row("  favourites, page 3", favourites(indexed_listing),
        skip_plain ? Figures{0, 0} : favourites(plain_listing));
    const auto filtered = [&](extension::StoreSecretListing& listing) {
      return measure(runs, [&] {
        listing.sendSecretsPage(
            requester,
            {.offset = 0, .search = std::string("team"), .filter = std::string("personal")});
      });
    };
    row("  \"team\" + personal, page 0", filtered(indexed_listing),
        skip_plain ? Figures{0, 0} : filtered(plain_listing));
  }

  std::printf("\nsecretsForDomain (domain entries)\n");
  {
    Random random(99);
    std::vector<std::string> domains;
    for (int i = 0; i < 64; ++i) {
      domains.push_back(domainOf(random.below(kDomainCount)));
    }
    const auto domain_case = [&](std::string_view label, auto make_domain) {
      std::size_t next = 0;
      std::size_t found = 0;
      const auto with = [&](store::SecretQuery& query) {
        return measure(runs, [&] {
          found = query.secretsForDomain(make_domain(domains[next++ % domains.size()])).size();
        });
      };
      const Figures a = with(indexed_query);
      const Figures b = skip_plain ? Figures{0, 0} : with(plain_query);
      row(std::string(label) + " (" + std::to_string(found) + " found)", a, b);
    };
    domain_case("  a page's domain", [](const std::string& d) { return d; });
    domain_case("  a subdomain", [](const std::string& d) { return "mail." + d; });
    domain_case("  a domain no secret has", [](const std::string& d) { return "x" + d; });
  }
  std::printf("\nsearch index upkeep\n");
  {
    std::int64_t id = 100'000;
    const Figures update = measure(runs, [&] {
      db.updateFirstRecord(store::Entity::Secrets, store::Predicate::equals("secretId", id),
                           {{"is_favorite", true}});
      const std::int64_t changed[] = {id++};
      index.secretsChanged(changed);
    });
    const Figures rebuild = measure(std::max(runs / 20, 5), [&] { index.refresh(); });
    row("  favourite one secret + secretsChanged", update, update);
    row("  rebuild from the store (a write it missed)", rebuild, rebuild);

    // The vault load writes on a connection of its own; the first list after it rebuilds the
    // index from the store, on the main thread.
    store::KvDB loader(dir, log);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      loader.replaceRecords(vault);
      const auto first = Clock::now();
      indexed_listing.sendFirstPage(requester);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - first).count());
    }
    std::sort(times.begin(), times.end());
    const Figures after_load{times[2], times[4]};
    row("  first page after a load by another connection", after_load, after_load);
  }

  std::filesystem::remove_all(dir);
  return 0;
}
