// Figures for the secret list's queries on a synthetic vault of 100,000 secrets, each measured
// twice in one run: with the in-memory search index (as the extension runs) and with the
// store's own queries alone (the plain scan: LIKE-style tests over the four fields, ORDER BY
// name, LIMIT, COUNT). Prints median and p99 per case.
//
//   cmake --preset release && cmake --build --preset release --target keyrona_query_bench
//   build/release/bin/keyrona_query_bench [secrets] [runs] [index-only]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "devserver/synthetic_vault.h"
#include "extension/core/popover.h"
#include "extension/core/requester.h"
#include "extension/lists/store_secret_listing.h"
#include "extension/vault/vault_store_writer.h"
#include "platform/frame_codec.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/secret_search_index.h"
#include "support/null_log.h"
#include "support/temp_dir.h"
#include "synthetic_server_replies.h"

namespace {

using Clock = std::chrono::steady_clock;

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

 private:
  std::uint64_t state_;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Answers the popup as the extension does: the popup script, in a bridge message, in frames.
class FramingPopup final : public extension::PopupMessenger {
 public:
  void sendPopupMessage(std::string_view name, const extension::Payload& data) override {
    const util::Json message = {{"type", "popup.evaluate"},
                                {"script", extension::popupScript(name, data)}};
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

  const testing_support::TempDir dir;
  testing_support::NullLog log;
  store::KvDB db(dir.path(), log);
  store::SecretSearchIndex index(db);

  // The stand-in server's synthetic vault, stored as the vault load stores it.
  auto replies = bench::syntheticServerReplies(count);
  const double reply_mb = static_cast<double>(replies.open_vault.size()) / 1e6;
  auto start = Clock::now();
  extension::VaultStoreWriter writer(db, log);
  if (writer.storeOpenVaultReply(std::move(replies.open_vault)) !=
      extension::VaultStoreWriter::VaultOutcome::stored) {
    std::fprintf(stderr, "could not store the synthetic vault\n");
    return 1;
  }
  const double store_ms = millisecondsSince(start);
  // As after every load: the index is rebuilt from the store by the first list.
  start = Clock::now();
  if (!index.refresh()) {
    std::fprintf(stderr, "could not build the search index\n");
    return 1;
  }
  const double index_ms = millisecondsSince(start);
  std::size_t searched_bytes = 0;
  const auto vault = db.fetchRecords<store::Secrets>().value_or(std::vector<store::Secrets>{});
  for (const auto& s : vault) {
    searched_bytes += s.secret_name.value_or("").size() + s.secret_urls.value_or("").size() +
                      s.secret_description.value_or("").size() + s.tags.value_or("").size();
  }

  std::printf(
      "%zu secrets of the stand-in server's synthetic vault, %.1f MB of searched text;\n"
      "%d runs per case\n",
      count, static_cast<double>(searched_bytes) / 1e6, runs);
  std::printf(
      "store the %.0f MB OPEN_VAULT reply on this thread: %.0f ms; then build the search index\n"
      "from the store: %.0f ms\n\n",
      reply_mb, store_ms, index_ms);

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
      domains.push_back(
          devserver::syntheticDomain(random.below(devserver::syntheticDomainCount())));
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
    store::KvDB loader(dir.path(), log);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      loader.replaceRecords(vault);
      const auto first = Clock::now();
      indexed_listing.sendFirstPage(requester);
      times.push_back(millisecondsSince(first));
    }
    std::sort(times.begin(), times.end());
    const Figures after_load{times[2], times[4]};
    row("  first page after a load by another connection", after_load, after_load);
  }

  return 0;
}
