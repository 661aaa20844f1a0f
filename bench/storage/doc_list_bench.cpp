// The document listing the Sessions dashboard asks for (1,000 meetings and 200 interviews, about
// 1 MB of stored JSON), taken apart: the SQLite read alone, the strict parse of every record and
// its canonical writing (the general path), the canonical recogniser (the path stored records
// take), and the whole reply as doc_list builds it. Compare within one run only.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/json.h"
#include "storage/doc_store.h"
#include "storage/statement.h"
#include "storage/store.h"
#include "storage/store_json.h"

namespace dravik {
namespace {

// Times the stages of listing stored documents over one shared data set, so that the figures can
// be set beside each other. listing_store fills a SQLite file on its first call and hands back the
// same store afterwards; stored_texts copies the record texts out of it. Each benchmark fetches
// one of the two before its timed loop, which keeps the filling out of the figures. The word list
// has to keep 15 entries, the modulus used in sentence.
constexpr const char* kWords[] = {"which", "region", "did",     "we",     "pick",
                                  "for",   "the",    "rollout", "and",    "when",
                                  "is",    "it",     "due",     "budget", "team"};

// Takes consecutive words from kWords, wrapping at its end, with the seed moving the start by
// seven places: sentence(1, 3) reads entries 7, 8 and 9, "rollout and when". The text depends on
// the arguments alone, and seeds 15 apart give the same words.
std::string sentence(int seed, int words) {
  std::string out;
  for (int k = 0; k < words; ++k) {
    if (k > 0) out += ' ';
    out += kWords[(seed * 7 + k) % 15];
  }
  return out;
}

// The shapes the dashboard benchmark stores, written through put_doc.
Store& listing_store() {
  static std::unique_ptr<Store> store = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravik-list-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name from here on.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    auto opened = open_store(std::filesystem::path(pattern) / "list.db");
    if (!opened.ok()) std::abort();
    std::unique_ptr<Store> made = opened.release_value();
    // A fixed moment instead of the clock keeps the record contents the same from run to run.
    const std::int64_t now = 1'750'000'000'000;
    for (int m = 0; m < 1000; ++m) {
      // Meetings start an hour apart and last 30 minutes: m = 0 starts 1,000 hours before now, m =
      // 999 one hour before.
      const std::int64_t started = now - (1000 - m) * 3'600'000LL;
      Json data = {
          {"documents", Json::array()},
          {"ended_at", started + 1'800'000},
          {"started_at", started},
          {"summary", "## Executive summary\n" + sentence(m, 60) +
                          "\n## Action items\n- **Unassigned** " + sentence(m + 1, 20)},
          {"title", (m % 50 == 0 ? "Zephyr review " : "Weekly sync ") + std::to_string(m)}};
      if (!put_doc(*made, "meetings", "m" + std::to_string(m), data).ok()) std::abort();
    }
    for (int i = 0; i < 200; ++i) {
      const std::int64_t started = now - (200 - i) * 5'400'000LL;
      Json turns = Json::array();
      for (int k = 0; k < 5; ++k)
        turns.push_back({{"question", sentence(k, 10)}, {"answer", sentence(k + i, 40)}});
      Json data = {{"category", "Technical"}, {"ended_at", started + 1'200'000},
                   {"overall", 6.25},         {"role", i % 2 ? "Backend" : ""},
                   {"started_at", started},   {"turns", turns}};
      if (!put_doc(*made, "interviews", "i" + std::to_string(i), data).ok()) std::abort();
    }
    return made;
  }();
  return *store;
}

// The stored data texts of both collections.
std::vector<std::string> stored_texts() {
  std::vector<std::string> texts;
  for (const char* collection : {"meetings", "interviews"}) {
    auto docs = list_docs(listing_store(), collection);
    if (!docs.ok()) std::abort();
    for (const Doc& doc : docs.value()) texts.push_back(doc.data_json);
  }
  return texts;
}

void BM_SqliteRead(benchmark::State& state) {
  Store& store = listing_store();
  for (auto _ : state) {
    std::size_t bytes = 0;
    store.with_connection([&](sqlite3* db) {
      for (const char* collection : {"meetings", "interviews"}) {
        // Prepared anew for each collection, so the time includes compiling the SQL twice per
        // iteration. Parameters count from 1 and columns from 0, hence column 2 is data.
        Statement statement =
            Statement::prepare(db,
                               "SELECT collection, id, data, created_at, updated_at FROM docs "
                               "WHERE collection = ?1 ORDER BY updated_at DESC")
                .value();
        (void)statement.bind_text(1, collection);
        while (statement.step().value()) bytes += statement.column_text(2).value().size();
      }
    });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SqliteRead)->Unit(benchmark::kMillisecond);

void BM_ParseRecords(benchmark::State& state) {
  const auto texts = stored_texts();
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(read_json(text));
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);

// The one pass that lets canonical records skip the parse and the writing.
void BM_RecogniseRecords(benchmark::State& state) {
  // The same texts as in BM_ParseRecords, so the two times compare directly.
  const auto texts = stored_texts();
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(is_canonical_json(text));
}
BENCHMARK(BM_RecogniseRecords)->Unit(benchmark::kMillisecond);

void BM_WriteRecords(benchmark::State& state) {
  std::vector<Json> values;
  // Parsed before the loop, leaving only the writing to be timed.
  for (const std::string& text : stored_texts()) values.push_back(read_json(text).value());
  for (auto _ : state) {
    // A new string in each iteration, so its growth is part of the figure.
    std::string out;
    for (const Json& value : values) append_json(out, value);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

void BM_DocListReply(benchmark::State& state) {
  Store& store = listing_store();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const char* collection : {"meetings", "interviews"}) {
      std::string reply = docs_json(list_docs(store, collection).value());
      // Runs on over all iterations, because SetBytesProcessed expects the total and divides it by
      // the run time.
      bytes += reply.size();
      benchmark::DoNotOptimize(reply);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DocListReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
