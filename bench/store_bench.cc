// Figures for the store at vault sizes: replacing all secrets, and the paged, searched, name-
// ordered list the popup asks for. Run: build/release/bin/keyrona_store_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "store/kv_db.h"
#include "support/null_log.h"
#include "support/temp_dir.h"

namespace store {
namespace {

std::vector<Secrets> vault(std::int64_t count) {
  std::vector<Secrets> secrets;
  secrets.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    Secrets s;
    s.secretId = i + 1;
    s.secret_name =
        (i % 7 == 0 ? "Mail account " : "Account Ü ") + std::to_string(i * 7919 % count);
    s.secret_description = "Description of secret " + std::to_string(i);
    s.secret_urls = R"({"urls":["https://host)" + std::to_string(i) + R"(.example.com/login"]})";
    s.tags = i % 3 == 0 ? "work" : "private";
    s.secretData = std::string(200, 'x');
    s.classification = std::string(i % 2 == 0 ? "P" : "E");
    s.is_favorite = i % 10 == 0;
    secrets.push_back(std::move(s));
  }
  return secrets;
}

struct Store {
  testing_support::TempDir dir;
  testing_support::NullLog log;
  std::unique_ptr<KvDB> db = std::make_unique<KvDB>(dir.path(), log);
};

void replaceAllSecrets(benchmark::State& state) {
  Store store;
  const auto secrets = vault(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.db->replaceRecords(secrets));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(replaceAllSecrets)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One page of a search, as the popup's list asks: four contains-tests joined by OR, a filter,
// order by name ignoring case, limit and offset, and the count of all matches.
void searchPage(benchmark::State& state) {
  Store store;
  if (!store.db->replaceRecords(vault(state.range(0)))) {
    state.SkipWithError("could not fill the store");
    return;
  }
  const std::string text = state.range(1) == 0 ? "mail" : "ACCOUNT";
  const auto predicate = Predicate::allOf({
      Predicate::anyOf({
          Predicate::containsIgnoringCase("secret_name", text),
          Predicate::containsIgnoringCase("secret_urls", text),
          Predicate::containsIgnoringCase("secret_description", text),
          Predicate::containsIgnoringCase("tags", text),
      }),
      Predicate::equals("classification", "P"),
  });
  const FetchRequest request{.predicate = predicate,
                             .limit = 50,
                             .offset = 100,
                             .sort = {{.attribute = "secret_name",
                                       .comparison = SortDescriptor::Comparison::ignoringCase}}};
  for (auto _ : state) {
    auto page = store.db->fetchRecords<Secrets>(request);
    benchmark::DoNotOptimize(page);
    benchmark::DoNotOptimize(store.db->countRecords(Entity::Secrets, predicate));
  }
}
BENCHMARK(searchPage)
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

// The first page of the unfiltered list, which the ordered index on the folded name serves.
void firstPageOfAll(benchmark::State& state) {
  Store store;
  if (!store.db->replaceRecords(vault(state.range(0)))) {
    state.SkipWithError("could not fill the store");
    return;
  }
  const FetchRequest request{.limit = 50,
                             .offset = 0,
                             .sort = {{.attribute = "secret_name",
                                       .comparison = SortDescriptor::Comparison::ignoringCase}}};
  for (auto _ : state) {
    auto page = store.db->fetchRecords<Secrets>(request);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(firstPageOfAll)->Arg(100'000)->Unit(benchmark::kMillisecond);

void getSetting(benchmark::State& state) {
  Store store;
  for (int i = 0; i < 20; ++i) {
    store.db->setSetting("setting_" + std::to_string(i), "value");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.db->getSetting("setting_17"));
  }
}
BENCHMARK(getSetting);

}  // namespace
}  // namespace store

BENCHMARK_MAIN();
