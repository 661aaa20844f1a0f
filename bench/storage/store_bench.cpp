// The store's writes and its segment search against the same work done bare through SQLite.
// Every pair runs on one file in WAL mode, side by side in one run, so compare ratios only.
// DRAVIK_BENCH_DIR names the folder for the files (default: a fresh temporary folder); the
// search file "search.db" is left there for bench/storage/compare_seg_search.sh.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/json.h"
#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/store.h"

namespace dravik {
namespace {

// Times document and segment writes through the store next to the same inserts made through a
// plain SQLite connection, and then a text search over a filled table. shared_store opens each
// file once per process and keeps it open; the bare benchmarks open a second connection to the
// same writes.db. The search runs on search.db, which search_store rebuilds once. Stores,
// connections and prepared statements are obtained before the timed loops, so opening them is not
// measured.
constexpr int kSearchLines = 100'000;
constexpr int kNeedleEvery = 2'000;  // 50 matching lines: the search scans the whole table
// Has to occur in the text search_store adds to every kNeedleEvery-th line, and not in the other
// lines.
constexpr const char* kSearchQuery = "needle";

const std::filesystem::path& bench_dir() {
  static const std::filesystem::path dir = [] {
    if (const char* chosen = std::getenv("DRAVIK_BENCH_DIR")) return std::filesystem::path(chosen);
    std::string pattern = (std::filesystem::temp_directory_path() / "dravik-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

Store& shared_store(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Store>> stores;
  // A new name gives an empty slot, filled before the function returns. The map owns the store, so
  // the returned reference stays good for later calls.
  auto& slot = stores[name];
  if (!slot) {
    auto opened = open_store(bench_dir() / name);
    if (!opened.ok()) std::abort();
    slot = opened.release_value();
  }
  return *slot;
}

struct RawConnection {
  explicit RawConnection(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db); }
  ~RawConnection() { sqlite3_close_v2(db); }
  sqlite3* db = nullptr;
};

const Json& sample_doc() {
  static const Json doc =
      read_json(R"({"title":"Weekly planning","started_at":1750000000000,"ended_at":1750003600000,)"
                R"("notes":"Agreed on the release date; Maria takes the migration, Tom the docs.",)"
                R"("tags":["planning","team"],"documents":[{"id":"d1","name":"roadmap.pdf"}]})")
          .value();
  return doc;
}

constexpr const char* kSegmentText =
    "I think we should move the launch to the second week of March.";

void BM_DocPut(benchmark::State& state) {
  Store& store = shared_store("writes.db");
  // Starts at 0 again whenever the library calls the function with another iteration count, so the
  // ids doc0, doc1 and so on come round again.
  std::int64_t n = 0;
  for (auto _ : state) {
    auto stored = put_doc(store, "bench", "doc" + std::to_string(n++), sample_doc());
    if (!stored.ok()) state.SkipWithError(stored.error().message().c_str());
  }
}
BENCHMARK(BM_DocPut);

// The same row through one statement prepared once, without the canonical writing or re-read.
void BM_BareDocInsert(benchmark::State& state) {
  // Called for its effect: when this benchmark runs alone nothing else has opened the store, and
  // the prepare below needs the docs table to exist.
  shared_store("writes.db");
  RawConnection raw(bench_dir() / "writes.db");
  const std::string data = write_json(sample_doc());
  sqlite3_stmt* insert = nullptr;
  // ?4 stands in two places, so one bind fills both times; when the id is already there, the
  // update leaves created_at alone.
  sqlite3_prepare_v2(
      raw.db,
      "INSERT INTO docs (collection, id, data, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
      "?4)\n"
      "                 ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data, "
      "updated_at = excluded.updated_at",
      -1, &insert, nullptr);
  std::int64_t n = 0;
  for (auto _ : state) {
    // SQLITE_STATIC makes SQLite keep the pointer without a copy, so id has to live until the step
    // is done.
    std::string id = "bare" + std::to_string(n++);
    sqlite3_bind_text(insert, 1, "bench", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, data.c_str(), static_cast<int>(data.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, unix_time_ms());
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(raw.db));
    // A stepped statement must be reset before it takes new binds.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}
BENCHMARK(BM_BareDocInsert);

void BM_InsertSegment(benchmark::State& state) {
  Store& store = shared_store("writes.db");
  std::int64_t n = 0;
  for (auto _ : state) {
    auto id = insert_segment(store, "session-1", "Others", kSegmentText, n, n + 2400);
    if (!id.ok()) state.SkipWithError(id.error().message().c_str());
    ++n;
  }
}
BENCHMARK(BM_InsertSegment);

void BM_BareSegmentInsert(benchmark::State& state) {
  shared_store("writes.db");
  RawConnection raw(bench_dir() / "writes.db");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(raw.db,
                     "INSERT INTO segments (session_id, speaker, text, start_ms, end_ms) VALUES "
                     "(?1, ?2, ?3, ?4, ?5)",
                     -1, &insert, nullptr);
  std::int64_t n = 0;
  for (auto _ : state) {
    sqlite3_bind_text(insert, 1, "session-1", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, "Others", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, kSegmentText, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, n);
    sqlite3_bind_int64(insert, 5, n + 2400);
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(raw.db));
    // Stands for the id that insert_segment hands back in BM_InsertSegment.
    benchmark::DoNotOptimize(sqlite3_last_insert_rowid(raw.db));
    sqlite3_reset(insert);
    ++n;
  }
  sqlite3_finalize(insert);
}
BENCHMARK(BM_BareSegmentInsert);

// 100,000 stored lines, written in one transaction so that set-up stays short.
Store& search_store() {
  static Store& store = [&]() -> Store& {
    // Done before the open: rows left by an earlier run in the same folder would otherwise be
    // searched as well.
    std::filesystem::remove(bench_dir() / "search.db");
    Store& opened = shared_store("search.db");
    opened.with_connection([](sqlite3* db) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db,
                         "INSERT INTO segments (session_id, speaker, text, start_ms, end_ms) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)",
                         -1, &insert, nullptr);
      for (int i = 0; i < kSearchLines; ++i) {
        std::string text =
            "line " + std::to_string(i) + " about the quarterly budget and the roadmap";
        if (i % kNeedleEvery == 0) text += " with a needle in it";
        // 500 lines to a session gives 200 sessions, and the needles, 2,000 lines apart, open
        // every fourth one.
        std::string session = "session-" + std::to_string(i / 500);
        sqlite3_bind_text(insert, 1, session.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, i % 2 ? "You" : "Others", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        // This is int arithmetic: the last line ends at 99,999 * 1000 + 900 = 99,999,900, which
        // fits; a line count above about 2.1 million would not.
        sqlite3_bind_int64(insert, 4, i * 1000);
        sqlite3_bind_int64(insert, 5, i * 1000 + 900);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      // Moves the committed rows from the write-ahead log into search.db and empties the log. It
      // has to follow COMMIT, as a checkpoint cannot run inside the connection's own write
      // transaction.
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    });
    return opened;
  }();
  return store;
}

void BM_SegSearch(benchmark::State& state) {
  Store& store = search_store();
  std::size_t found = 0;
  for (auto _ : state) {
    auto lines = search_segments(store, kSearchQuery);
    if (!lines.ok()) state.SkipWithError(lines.error().message().c_str());
    // Keeps the last iteration's count, so the counter can be held against the 50 needle lines
    // stored.
    found = lines.value().size();
  }
  state.counters["lines"] = static_cast<double>(found);
}
BENCHMARK(BM_SegSearch)->Unit(benchmark::kMillisecond);

// The same lines searched with every letter folded; a query that matches nothing walks them all.
void BM_SegSearchFolded(benchmark::State& state, const char* query) {
  Store& store = search_store();
  std::size_t found = 0;
  for (auto _ : state) {
    auto lines = search_segments_folded(store, query);
    if (!lines.ok()) state.SkipWithError(lines.error().message().c_str());
    found = lines.value().size();
  }
  state.counters["lines"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_SegSearchFolded, needle, kSearchQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegSearchFolded, nothing, "GESCHÄFTSJAHR")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
