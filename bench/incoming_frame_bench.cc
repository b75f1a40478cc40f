// How long one frame from the browser holds the main loop, from its bytes to the router's
// answer, for the shapes a hostile page could choose, up to the 64 MiB cap. Run:
//   build/release/bin/keyrona_incoming_frame_bench
// "order_keeping_parse" is how frames were read before: nlohmann's own reader into the
// order-keeping Json, whose objects placed n keys in n²/2 comparisons.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/frame_codec.h"
#include "support/extension_over_fakes.h"
#include "util/json.h"

namespace {

constexpr std::size_t kCap = platform::kDefaultIncomingFrameCap;

// `{"k0":0,"k1":1,...}` with `keys` keys.
std::string objectOfKeys(std::size_t keys) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 10) + ",";
  }
  text.back() = '}';
  return text;
}

// The most keys whose object, in a page.message, still fits the cap.
std::size_t keysForCap() {
  std::size_t keys = 0;
  std::size_t bytes = 200;
  while (bytes + 12 < kCap) {
    bytes += 4 + std::to_string(keys).size() + 2;
    ++keys;
  }
  return keys;
}

std::string pageMessage(const std::string& user_info) {
  return platform::encodeFrame(
      R"({"type":"page.message","page":"p1","tab":"t1","name":"resizeContextMenu","userInfo":)" +
      user_info + "}");
}

// userInfo of each shape, filling the frame up to the cap.
std::string userInfoOfShape(int shape) {
  const std::size_t room = kCap - 200;
  switch (shape) {
    case 0:  // one object of as many distinct keys as fit
      return objectOfKeys(keysForCap());
    case 1: {  // one array of small numbers
      std::string text = R"({"a":[)";
      while (text.size() + 4 < room) {
        text += "7,";
      }
      text.back() = ']';
      return text + "}";
    }
    case 2: {  // many objects of 31 keys, the most before an object is indexed
      const std::string object = objectOfKeys(31);
      std::string text = R"({"a":[)";
      while (text.size() + object.size() + 4 < room) {
        text += object + ",";
      }
      text.back() = ']';
      return text + "}";
    }
    case 3:  // one string
      return R"({"s":")" + std::string(room - 16, 'x') + "\"}";
    default: {  // nested as deep as fits: refused at the first level past the limit
      const std::size_t depth = (room - 16) / 2;
      return R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    }
  }
}

void frameThroughTheRouter(benchmark::State& state) {
  const std::string frame = state.range(0) < 0 ? pageMessage(objectOfKeys(-state.range(0)))
                                               : pageMessage(userInfoOfShape(state.range(0)));
  testing_support::ExtensionOverFakes extension;
  for (auto _ : state) {
    extension.receive(frame);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
  state.counters["frame_MiB"] = static_cast<double>(frame.size()) / (1024 * 1024);
}
// Negative: an object of that many keys. 0..4: 64 MiB of keys, an array, small objects, a
// string, nesting.
BENCHMARK(frameThroughTheRouter)
    ->ArgName("shape")
    ->Arg(-100'000)
    ->Arg(-200'000)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void parseObjectOfKeys(benchmark::State& state) {
  const auto text = objectOfKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::readJson(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(parseObjectOfKeys)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

void orderKeepingParse(benchmark::State& state) {
  const auto text = objectOfKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::Json::parse(text, nullptr, false));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(orderKeepingParse)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
