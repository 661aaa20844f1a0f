#include "storage/segment_store.h"

#include "storage/doc_store.h"

namespace dravik {
namespace {

// Statement texts stay whole, one line of SQL per source line.
// clang-format off
constexpr std::string_view kInsertSegmentSql =
    "INSERT INTO segments (session_id, speaker, text, start_ms, end_ms) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kListSegmentsSql =
    "SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments\n"
    "                 WHERE session_id = ?1 ORDER BY start_ms, id";
constexpr std::string_view kSearchSegmentsSql =
    "SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments\n"
    "                 WHERE text LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT 200";
constexpr std::string_view kSearchSegmentsFoldedSql =
    "SELECT id, session_id, speaker, text, start_ms, end_ms, bookmarked FROM segments\n"
    "                 WHERE folded_contains(text, ?1) ORDER BY id DESC LIMIT 200";
// Here ?1 is the id although ?2 comes first in the text, so the bind order in set_bookmark follows
// the numbers.
constexpr std::string_view kSetBookmarkSql = "UPDATE segments SET bookmarked = ?2 WHERE id = ?1";
constexpr std::string_view kDeleteSessionSql = "DELETE FROM segments WHERE session_id = ?1";
// clang-format on

}  // namespace

// The statement names neither id nor bookmarked: AUTOINCREMENT assigns the first and the column
// default 0 fills the second.
Result<std::int64_t> insert_segment(Store& store, std::string_view session_id,
                                    std::string_view speaker, std::string_view text,
                                    std::int64_t start_ms, std::int64_t end_ms) {
  return store.with_connection([&](sqlite3* db) -> Result<std::int64_t> {
    Statement statement = TRY(Statement::prepare(db, kInsertSegmentSql));
    TRY(statement.bind_text(1, session_id));
    TRY(statement.bind_text(2, speaker));
    TRY(statement.bind_text(3, text));
    TRY(statement.bind_i64(4, start_ms));
    TRY(statement.bind_i64(5, end_ms));
    // A failed insert must return here, because sqlite3_last_insert_rowid would otherwise still
    // give the id of an earlier insert.
    TRY(statement.run());
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db));
  });
}

Result<std::vector<Segment>> list_segments(Store& store, std::string_view session_id) {
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<Segment>> {
    Statement statement = TRY(Statement::prepare(db, kListSegmentsSql));
    TRY(statement.bind_text(1, session_id));
    return statement.collect(segment_from_row);
  });
}

Result<std::vector<Segment>> search_segments(Store& store, std::string_view query) {
  // Lives outside the lambda so that the bound bytes outlast every step that collect makes.
  const std::string pattern = like_pattern(query);
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<Segment>> {
    Statement statement = TRY(Statement::prepare(db, kSearchSegmentsSql));
    TRY(statement.bind_text(1, pattern));
    return statement.collect(segment_from_row);
  });
}

Result<std::vector<Segment>> search_segments_folded(Store& store, std::string_view query) {
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<Segment>> {
    Statement statement = TRY(Statement::prepare(db, kSearchSegmentsFoldedSql));
    TRY(statement.bind_text(1, query));
    return statement.collect(segment_from_row);
  });
}

// Writes the given state instead of toggling it, so repeating a call changes nothing further.
Result<void> set_bookmark(Store& store, std::int64_t id, bool on) {
  return store.with_connection([&](sqlite3* db) -> Result<void> {
    Statement statement = TRY(Statement::prepare(db, kSetBookmarkSql));
    TRY(statement.bind_i64(1, id));
    TRY(statement.bind_i64(2, on ? 1 : 0));
    return statement.run();
  });
}

Result<void> delete_session_segments(Store& store, std::string_view session_id) {
  return store.with_connection([&](sqlite3* db) -> Result<void> {
    Statement statement = TRY(Statement::prepare(db, kDeleteSessionSql));
    TRY(statement.bind_text(1, session_id));
    return statement.run();
  });
}

// Positions count from 0 in the order of the SELECT lists, so a column added or moved there must
// be changed here as well. The first column of an unexpected type ends the read with its error.
Result<Segment> segment_from_row(const Statement& row) {
  Segment segment;
  segment.id = TRY(row.column_i64(0));
  segment.session_id = TRY(row.column_text(1));
  segment.speaker = TRY(row.column_text(2));
  segment.text = TRY(row.column_text(3));
  segment.start_ms = TRY(row.column_i64(4));
  segment.end_ms = TRY(row.column_i64(5));
  // Any integer other than 0 counts as bookmarked, though set_bookmark writes only 0 or 1.
  segment.bookmarked = TRY(row.column_i64(6)) != 0;
  return segment;
}

}  // namespace dravik
