/*
 * Pins down what the storage layer does on a SQLite file: the schema text, the SQL of its
 * operations and the error sentences callers receive. Tests built on StorageTest share the
 * fixture's store and look at the same file through RawDb, a second connection, so they see only
 * what was committed. The StorageOpen tests put files or foreign tables in place first and then
 * call open_store themselves. Error texts are compared literally, so rewording a message breaks
 * these tests.
 */
#include "storage/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/store_fixture.h"
#include "storage/store_schema.h"
#include "storage/usage_store.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;
using test::TempDir;

// clang-format off
TEST(StorageSchema, BatchIsTheExactText) {
  const std::string statement(13, ' ');
  const std::string column(15, ' ');
  const std::string expected =
      "PRAGMA journal_mode=WAL;\n" +
      statement + "CREATE TABLE IF NOT EXISTS docs (\n" +
      column + "collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,\n" +
      column + "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,\n" +
      column + "PRIMARY KEY (collection, id));\n" +
      statement + "CREATE TABLE IF NOT EXISTS segments (\n" +
      column + "id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL,\n" +
      column + "speaker TEXT NOT NULL, text TEXT NOT NULL,\n" +
      column + "start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL,\n" +
      column + "bookmarked INTEGER NOT NULL DEFAULT 0);\n" +
      statement + "CREATE INDEX IF NOT EXISTS segments_session ON segments(session_id, start_ms);\n" +
      statement + "CREATE TABLE IF NOT EXISTS usage (\n" +
      column + "id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, model TEXT NOT NULL,\n" +
      column + "input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, purpose TEXT NOT NULL);";
  EXPECT_EQ(kSchemaSql, expected);
  // The length is pinned separately, so an identical edit to both texts still fails here unless it
  // keeps the byte count.
  EXPECT_EQ(kSchemaSql.size(), 916u);
  // NOMUTEX means SQLite does not guard the connection against use by two threads at once; that
  // has to be ensured above it. CREATE makes a missing file but not a missing folder.
  EXPECT_EQ(kStoreOpenFlags, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}
// clang-format on

TEST_F(StorageTest, FreshFileHoldsTheTablesTheIndexAndTheLog) {
  RawDb raw(db_path());
  // WAL mode is stored in the file, so a second connection can confirm it.
  EXPECT_EQ(raw.query("PRAGMA journal_mode"), "wal");
  // The name filter drops SQLite's own objects: sqlite_sequence, which AUTOINCREMENT brings, and
  // the automatic index behind the two-column primary key of docs. The inner ORDER BY makes the
  // joined list predictable.
  EXPECT_EQ(
      raw.query(
          "SELECT group_concat(type || ':' || name, ' ') FROM "
          "(SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
      "table:docs table:segments index:segments_session table:usage");
  // SQLite drops IF NOT EXISTS from the text it stores, so the expected statement is shorter than
  // the one in the batch.
  EXPECT_EQ(raw.query("SELECT sql FROM sqlite_master WHERE name = 'segments_session'"),
            "CREATE INDEX segments_session ON segments(session_id, start_ms)");
  // The busy time-out belongs to one connection and is not stored in the file, so it must be asked
  // of the store's own connection; RawDb would report its own value.
  store().with_connection([](sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 5000);
    sqlite3_finalize(statement);
  });
}

TEST_F(StorageTest, ReopeningKeepsRowsAndSchema) {
  ASSERT_TRUE(put_doc(store(), "notes", "n1", Json::object({{"t", "x"}})).ok());
  // The temporary RawDb is gone at the end of this statement, so it is not open during the
  // reopening.
  std::string schema_before =
      RawDb(db_path()).query("SELECT group_concat(sql, ';') FROM sqlite_master");
  // Dropping the first store forces the row below to come from the file. From here on the test
  // must use `reopened`, not store().
  m_store.reset();

  auto reopened = open_store(db_path());
  ASSERT_TRUE(reopened.ok()) << reopened.error().message();
  // Running the batch on a filled database must change nothing; an altered or additional object
  // would alter this joined text.
  EXPECT_EQ(RawDb(db_path()).query("SELECT group_concat(sql, ';') FROM sqlite_master"),
            schema_before);
  auto doc = get_doc(*reopened.value(), "notes", "n1");
  // Two layers are checked before the value is used: the read succeeded, and it found a document.
  ASSERT_TRUE(doc.ok() && doc.value().has_value());
  EXPECT_EQ(doc.value()->data_json, R"({"t":"x"})");
}

TEST(StorageOpen, RefusesWhatCannotBeOpenedWithSqlitesText) {
  TempDir dir;
  test::write_bytes(dir.path() / "regular", "plain file");
  std::filesystem::create_directory(dir.path() / "a_directory");
  // SQLite does not look at the header until a statement reads the file, so this case gets past
  // the bare open and fails afterwards, with a different sentence from the path cases.
  test::write_bytes(dir.path() / "garbage.db", std::string(4096, 'x'));
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string error;
  };
  // The NUL path needs its explicit length of 11: six characters, the NUL and four more. Without
  // it the string would end at "/tmp/a", which is also all a C string interface would see of the
  // path. The byte 0xff never occurs in UTF-8, which makes the last path invalid.
  const std::vector<Case> cases = {
      {"parent is a regular file", dir.path() / "regular" / "dravik.db",
       "unable to open database file"},
      {"missing parent folder", dir.path() / "nowhere" / "dravik.db",
       "unable to open database file"},
      {"a directory in place of the file", dir.path() / "a_directory",
       "unable to open database file"},
      {"not a database", dir.path() / "garbage.db", "file is not a database"},
      {"NUL in the path", std::filesystem::path(std::string("/tmp/a\0b.db", 11)),
       "The database path contains a NUL character."},
      {"not UTF-8", dir.path() / std::string("\xff\xfe.db"),
       "The database path is not valid UTF-8."},
  };
  for (const auto& c : cases) {
    auto opened = open_store(c.path);
    // The case name identifies the row of the table, as the same error sentence appears in several
    // of them.
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().message(), c.error) << c.name;
  }
  // The garbage file is left as it was.
  EXPECT_EQ(test::read_bytes(dir.path() / "garbage.db"), std::string(4096, 'x'));
}

TEST(StorageOpen, ForeignDocsTableIsAcceptedAndItsFailuresPassThrough) {
  TempDir dir;
  const auto path = dir.path() / "dravik.db";
  // The table has to exist before the store opens. IF NOT EXISTS compares names only, so the batch
  // skips docs without noticing that its columns differ.
  RawDb(path).exec("CREATE TABLE docs (name TEXT)");
  auto opened = open_store(path);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  Store& store = *opened.value();

  // The mismatch surfaces on first use, when SQLite prepares a statement naming a column the table
  // lacks.
  auto put = put_doc(store, "c", "i", Json(1));
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().message(), "table docs has no column named collection");
  auto listed = list_docs(store, "c");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().message(), "no such column: collection");
  // The other tables were still created.
  EXPECT_TRUE(insert_segment(store, "s", "You", "hi", 0, 1).ok());
}

TEST(StorageOpen, ForeignValuesFailTheReadWithTheColumnNamed) {
  TempDir dir;
  const auto path = dir.path() / "dravik.db";
  // Another program's loose table: no NOT NULL, no types.
  RawDb(path).exec(
      "CREATE TABLE docs (collection, id, data, created_at, updated_at, PRIMARY KEY (collection, "
      "id));"
      "INSERT INTO docs VALUES ('c', 'null-data', NULL, 1, 1);"
      "INSERT INTO docs VALUES ('c', 'text-time', '{}', 'yesterday', 1);"
      "INSERT INTO docs VALUES ('c', 'real-time', '{}', 1, 2.5);"
      "INSERT INTO docs VALUES ('c', 'blob-id', '{}', 1, 1);"
      "UPDATE docs SET id = x'00ff' WHERE id = 'blob-id';"
      "INSERT INTO docs VALUES ('d', 'not-json', 'not json {', 1, 1);");
  // Columns declared without a type keep values as they were inserted: 2.5 stays a real number and
  // 'yesterday' stays text, so both reach the store's column checks.
  auto opened = open_store(path);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  Store& store = *opened.value();

  // The row with the blob id is absent here, because a text id never equals a blob; only listing
  // the collection reaches it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null-data", "The stored value of column data is null, not text"},
      {"text-time", "The stored value of column created_at is text, not an integer"},
      {"real-time", "The stored value of column updated_at is a real number, not an integer"},
  };
  for (const auto& [id, error] : cases) {
    auto doc = get_doc(store, "c", id);
    ASSERT_FALSE(doc.ok()) << id;
    EXPECT_EQ(doc.error().message(), error) << id;
  }
  auto listed = list_docs(store, "c");
  ASSERT_FALSE(listed.ok());
  // rfind with position 0 is a starts-with test. Only the common prefix is compared, so the result
  // does not depend on which of the four bad rows is read first.
  EXPECT_EQ(listed.error().message().rfind("The stored value of column ", 0), 0u)
      << listed.error().message();

  // Text that is not JSON is no failure: its data reads as null.
  auto loose = list_docs(store, "d");
  ASSERT_TRUE(loose.ok()) << loose.error().message();
  // The row sits in a collection of its own, since one bad value makes the listing of "c" fail as
  // a whole.
  ASSERT_EQ(loose.value().size(), 1u);
  EXPECT_EQ(loose.value()[0].data_json, "null");
}

// Every statement an operation runs, as SQLite saw its text.
std::vector<std::string> traced_statements(Store& store, const std::function<void()>& operation) {
  std::vector<std::string> texts;
  store.with_connection([&](sqlite3* db) {
    // The callback captures nothing, as it must convert to a C function pointer, so the vector
    // travels through the context argument. sqlite3_sql returns the text as prepared, with ?1 in
    // place of bound values.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
          static_cast<std::vector<std::string>*>(context)->push_back(
              sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
          return 0;
        },
        &texts);
  });
  operation();
  // The hook holds a pointer to the local vector, so it is removed before returning; a later
  // statement would otherwise write to a dead object.
  store.with_connection([](sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); });
  return texts;
}

TEST_F(StorageTest, OperationsRunTheExactStatementTexts) {
  // Continuation lines in the operations' SQL start after a line break and 17 spaces, unlike the
  // 15 of the schema.
  const std::string gap = "\n" + std::string(17, ' ');
  // Shared by two cases: put_doc reads the row back with the same statement get_doc uses.
  const std::string get_sql =
      "SELECT collection, id, data, created_at, updated_at FROM docs WHERE collection = ?1 AND id "
      "= ?2";
  // Some operations run several statements, and `texts` lists them in order. summarize_usage runs
  // one text twice, once per list, with only the bound start time differing. wipe_store sends one
  // batch that SQLite splits after each semicolon, so the later pieces keep their leading space.
  // In put_doc, ?4 fills both times of a new row, while a conflict updates only data and
  // updated_at.
  struct Case {
    std::string name;
    std::function<void()> operation;
    std::vector<std::string> texts;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"put_doc", [&] { (void)put_doc(store(), "c", "i", Json(1)); },
       {"INSERT INTO docs (collection, id, data, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)" + gap +
            "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at",
        get_sql}},
      {"get_doc", [&] { (void)get_doc(store(), "c", "i"); }, {get_sql}},
      {"list_docs", [&] { (void)list_docs(store(), "c"); },
       {"SELECT collection, id, data, created_at, updated_at FROM docs" + gap +
        "WHERE collection = ?1 ORDER BY updated_at DESC"}},
      {"search_docs", [&] { (void)search_docs(store(), "c", "q"); },
       {"SELECT collection, id, data, created_at, updated_at FROM docs" + gap +
        "WHERE collection = ?1 AND data LIKE ?2 ESCAPE '\\' ORDER BY updated_at DESC"}},
      {"delete_doc", [&] { (void)delete_doc(store(), "c", "i"); },
       {"DELETE FROM docs WHERE collection = ?1 AND id = ?2"}},
      {"insert_segment", [&] { (void)insert_segment(store(), "s", "You", "t", 1, 2); },
       {"INSERT INTO segments (session_id, speaker, text, start_ms, end_ms) VALUES (?1, ?2, ?3, ?4, ?5)"}},
      {"list_segments", [&] { (void)list_segments(store(), "s"); },
       {"SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments" + gap +
        "WHERE session_id = ?1 ORDER BY start_ms, id"}},
      {"search_segments", [&] { (void)search_segments(store(), "q"); },
       {"SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments" + gap +
        "WHERE text LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT 200"}},
      {"set_bookmark", [&] { (void)set_bookmark(store(), 1, true); },
       {"UPDATE segments SET bookmarked = ?2 WHERE id = ?1"}},
      {"delete_session_segments", [&] { (void)delete_session_segments(store(), "s"); },
       {"DELETE FROM segments WHERE session_id = ?1"}},
      {"record_usage", [&] { (void)record_usage(store(), "m", 1, 2, "chat"); },
       {"INSERT INTO usage (at, model, input_tokens, output_tokens, purpose) VALUES (?1, ?2, ?3, ?4, ?5)"}},
      {"summarize_usage", [&] { (void)summarize_usage(store()); },
       std::vector<std::string>(2, "SELECT model, COUNT(*), SUM(input_tokens), SUM(output_tokens) FROM usage" +
                                       gap + "WHERE at >= ?1 GROUP BY model ORDER BY model")},
      {"wipe_store", [&] { (void)wipe_store(store()); },
       {"DELETE FROM docs;", " DELETE FROM segments;", " DELETE FROM usage;", " VACUUM;"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The cases share one store and run in table order, so later ones find the rows that earlier
    // ones wrote.
    EXPECT_EQ(traced_statements(store(), c.operation), c.texts) << c.name;
  }
}

TEST_F(StorageTest, LockHeldByAnotherConnectionWaitsThenFailsWithSqlitesText) {
  RawDb other(db_path());
  // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
  // statement.
  other.exec("BEGIN IMMEDIATE");
  // Freed within the busy time-out: the write waits and succeeds.
  std::thread releaser([&] {
    // 300 ms is far below the 5000 ms busy time-out, so the insert below is still waiting when the
    // lock goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  auto waited = insert_segment(store(), "s", "You", "waited", 0, 1);
  // Joining first ensures that `other` is no longer in use by the second thread when this one
  // begins a new transaction on it.
  releaser.join();
  EXPECT_TRUE(waited.ok()) << waited.error().message();

  // Held past it: the write fails with SQLite's own sentence after about five seconds.
  other.exec("BEGIN IMMEDIATE");
  auto started = std::chrono::steady_clock::now();
  auto blocked = insert_segment(store(), "s", "You", "blocked", 0, 1);
  auto waited_for = std::chrono::steady_clock::now() - started;
  // The lock is released before the assertions, and the list at the end then shows the state after
  // both attempts.
  other.exec("ROLLBACK");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message(), "database is locked");
  // The bound sits 500 ms under the time-out because SQLite waits in steps. There is no upper
  // bound, so a slow machine does not fail the test.
  EXPECT_GE(waited_for, std::chrono::milliseconds(4500));
  // The one row is "waited"; the blocked insert left nothing behind.
  EXPECT_EQ(list_segments(store(), "s").value().size(), 1u);
}

TEST_F(StorageTest, AHolderThatThrowsLeavesTheStoreUsable) {
  // The exception is thrown on another thread on purpose. A lock left held by that thread would
  // stall the insert below, whereas on a single thread a recursive lock could hide the problem.
  std::thread failing([&] {
    try {
      store().with_connection([](sqlite3*) -> int { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  });
  failing.join();
  EXPECT_TRUE(insert_segment(store(), "s", "You", "after", 0, 1).ok());
}

}  // namespace
}  // namespace dravik
