// The canonical writer against the library's own dump() of the same document of about 1 MB.
#include <benchmark/benchmark.h>

#include "core/json.h"

namespace {

// Meeting-like records: texts with punctuation, accents and the odd control character,
// integers, fractions and nested lists, in the proportions stored documents have.
const dravik::Json& document() {
  // A function-local static, built on the first call and shared by both benchmarks, so they write
  // the very same document.
  static const dravik::Json doc = [] {
    dravik::Json root = dravik::Json::object();
    dravik::Json items = dravik::Json::array();
    for (int i = 0; i < 100000; ++i) {
      dravik::Json item = dravik::Json::object();
      item["id"] = "meeting-" + std::to_string(i);
      item["title"] = "Weekly sync \xE2\x80\x94 caf\xC3\xA9 \"planning\" #" + std::to_string(i);
      // One letter repeated 40 times, cycling through the alphabet: record 27 gets 'b'.
      item["notes"] = "Line one\nLine two\twith a tab and a path C:\\temp\\x " + std::string(40, 'a' + i % 26);
      item["started_at"] = 1766700000000LL + i;
      item["score"] = 0.1 * i + 0.25;
      item["tags"] = dravik::Json::array({"work", "q" + std::to_string(i % 4), i % 2 == 0});
      item["speakers"] = dravik::Json::array({dravik::Json{{"name", "You"}, {"share", 0.5}},
                                              dravik::Json{{"name", "Others"}, {"share", 0.5}}});
      items.push_back(std::move(item));
      // dump() writes out everything gathered so far, so the size is tested on every 64th record
      // to keep the build from growing quadratic. The text therefore ends slightly above 1,000,000
      // bytes; 100000 is just an upper bound.
      if (i % 64 == 0 && items.dump().size() >= 1'000'000) break;
    }
    root["items"] = std::move(items);
    return root;
  }();
  return doc;
}

void BM_CanonicalWriter(benchmark::State& state) {
  const auto& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = dravik::write_json(doc);
    // The document is constant, so the length kept from the last pass holds for all of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LibraryDump(benchmark::State& state) {
  const auto& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Throughput is based on this writer's own output length. Should the two lengths differ, compare
  // the times and the "bytes" counters, not just the rates.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_CanonicalWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
