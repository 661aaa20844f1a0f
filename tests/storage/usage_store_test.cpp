/*
 * Checks token accounting and the full wipe on a database file, with the clock set by hand.
 * record() moves that clock and inserts, and summary_text() renders the two grouped lists as JSON,
 * so a test must set the clock again before summarizing if the 30-day window matters. Columns the
 * summary leaves out, such as purpose and time, are read through RawDb. The wipe tests also fill
 * docs and segments, because one call empties all three tables.
 */
#include "storage/usage_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/store_fixture.h"
#include "storage/store_json.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;

class StorageUsage : public StorageTest {
 protected:
  // Leaves the clock at `at`. A failed ASSERT ends only this helper, not the calling test.
  void record(const std::string& model, std::int64_t in, std::int64_t out, std::int64_t at) {
    set_now(at);
    auto recorded = record_usage(store(), model, in, out, "chat");
    ASSERT_TRUE(recorded.ok()) << recorded.error().message();
  }
  std::string summary_text() {
    auto summary = summarize_usage(store());
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // cannot do. On failure the empty text makes the caller's comparison fail as well.
    EXPECT_TRUE(summary.ok()) << summary.error().message();
    return summary.ok() ? usage_summary_json(summary.value()) : "";
  }
};

constexpr std::int64_t kNow = 1'750'000'000'000;

TEST_F(StorageUsage, EmptyStoreGivesTwoEmptyLists) {
  EXPECT_EQ(summary_text(), R"({"all_time":[],"last_30_days":[]})");
}

// Upper case sorts before lower case, so "Zeta" precedes "a". Model b adds up to 10+20+30 = 60
// input and 1+2+3 = 6 output tokens over three requests.
TEST_F(StorageUsage, GroupsByModelInByteOrder) {
  record("b", 10, 1, kNow - 1000);
  record("b", 20, 2, kNow - 2000);
  record("b", 30, 3, kNow - 3000);
  record("a", 5, 7, kNow - 4000);
  record("Zeta", 1, 1, kNow - 5000);
  record("alpha", 1, 1, kNow - 6000);
  // The oldest row is 6 seconds old at this time, so both lists hold the same rows.
  set_now(kNow);
  const std::string rows = R"([{"model":"Zeta","requests":1,"input_tokens":1,"output_tokens":1},)"
                           R"({"model":"a","requests":1,"input_tokens":5,"output_tokens":7},)"
                           R"({"model":"alpha","requests":1,"input_tokens":1,"output_tokens":1},)"
                           R"({"model":"b","requests":3,"input_tokens":60,"output_tokens":6}])";
  EXPECT_EQ(summary_text(), R"({"all_time":)" + rows + R"(,"last_30_days":)" + rows + "}");
  EXPECT_EQ(RawDb(db_path()).query("SELECT group_concat(purpose) FROM usage"),
            "chat,chat,chat,chat,chat,chat");
}

// The window includes its lower edge: with kNow the bound is 1'747'408'000'000, and a row at
// exactly that time counts while one a millisecond older does not.
TEST_F(StorageUsage, LastThirtyDaysIsExactlyThirtyDaysOfMilliseconds) {
  record("inside", 1, 1, kNow - kUsageWindowMs + 1);
  record("edge", 1, 1, kNow - kUsageWindowMs);
  record("outside", 1, 1, kNow - kUsageWindowMs - 1);
  set_now(kNow);
  auto summary = summarize_usage(store());
  ASSERT_TRUE(summary.ok());
  std::vector<std::string> all, recent;
  for (const auto& row : summary.value().all_time) all.push_back(row.model);
  for (const auto& row : summary.value().last_30_days) recent.push_back(row.model);
  // Rows come ordered by model name, not by time, which puts "edge" first.
  EXPECT_EQ(all, (std::vector<std::string>{"edge", "inside", "outside"}));
  EXPECT_EQ(recent, (std::vector<std::string>{"edge", "inside"}));
  // 30 * 24 * 60 * 60 * 1000; the product exceeds a signed 32-bit integer.
  EXPECT_EQ(kUsageWindowMs, 2'592'000'000);
}

TEST_F(StorageUsage, RecordsTheClockReadAtTheInsert) {
  record("m", 3, 4, 123'456);
  EXPECT_EQ(
      RawDb(db_path()).query(
          "SELECT at || ',' || model || ',' || input_tokens || ',' || output_tokens FROM usage"),
      "123456,m,3,4");
}

TEST_F(StorageUsage, WipeEmptiesEveryTableAndLeavesNoRowOnDisk) {
  // The same marker goes into a document, a segment and a model name, so one byte search covers
  // all three tables.
  const std::string marker = "WIPE-MARKER-7f3a";
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(
        put_doc(store(), "notes", "n" + std::to_string(i), Json(marker + std::to_string(i))).ok());
    ASSERT_TRUE(insert_segment(store(), "s", "You", marker + " line", i, i + 1).ok());
    record(marker + "-model", 1, 1, kNow);
  }
  // Someone else reading the file must not keep the rows alive either.
  RawDb reader(db_path());
  EXPECT_EQ(reader.query("SELECT count(*) FROM segments"), "200");
  // Kept for its id, which the last check compares with an id given after the wipe.
  auto before_wipe = insert_segment(store(), "s", "You", "last", 0, 1);

  ASSERT_TRUE(wipe_store(store()).ok());
  EXPECT_TRUE(list_docs(store(), "notes").value().empty());
  EXPECT_TRUE(list_segments(store(), "s").value().empty());
  EXPECT_EQ(summary_text(), R"({"all_time":[],"last_30_days":[]})");

  // Deleted rows can survive as bytes in free pages or in the write-ahead log, so both files are
  // searched, while the store is still open.
  for (const char* suffix : {"", "-wal"}) {
    std::string bytes = test::read_bytes(db_path().string() + suffix);
    EXPECT_EQ(bytes.find(marker), std::string::npos)
        << "dravik.db" << suffix << " still holds wiped rows";
  }
  EXPECT_EQ(
      RawDb(db_path()).query("SELECT name FROM sqlite_master WHERE name = 'segments_session'"),
      "segments_session");
  // AUTOINCREMENT remembers the highest id even when the table is emptied, so ids from before the
  // wipe are not handed out again.
  EXPECT_GT(insert_segment(store(), "s", "You", "next", 0, 1).value(), before_wipe.value());
}

TEST_F(StorageUsage, WipeBlockedByAnotherWriterReportsSqlitesText) {
  ASSERT_TRUE(put_doc(store(), "notes", "n", Json(1)).ok());
  // Shortens the store's wait from 5000 to 50 ms, so the expected failure comes quickly.
  store().with_connection([](sqlite3* db) { sqlite3_busy_timeout(db, 50); });
  RawDb other(db_path());
  other.exec("BEGIN IMMEDIATE");
  auto wiped = wipe_store(store());
  other.exec("ROLLBACK");
  ASSERT_FALSE(wiped.ok());
  EXPECT_EQ(wiped.error().message(), "database is locked");
  // The document is still there: without the write lock the first DELETE could not run.
  EXPECT_EQ(list_docs(store(), "notes").value().size(), 1u);
}

}  // namespace
}  // namespace dravik
