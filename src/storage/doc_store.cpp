#include "storage/doc_store.h"

namespace dravik {
namespace {

// Statement texts stay whole, one line of SQL per source line.
// clang-format off
constexpr std::string_view kPutDocSql =
    "INSERT INTO docs (collection, id, data, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)\n"
    "                 ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at";
// The column order here and in the two listings below must stay the one doc_from_row reads by
// position.
constexpr std::string_view kGetDocSql =
    "SELECT collection, id, data, created_at, updated_at FROM docs WHERE collection = ?1 AND id = ?2";
constexpr std::string_view kListDocsSql =
    "SELECT collection, id, data, created_at, updated_at FROM docs\n"
    "                 WHERE collection = ?1 ORDER BY updated_at DESC";
// The C++ literal '\\' reaches SQLite as a single backslash, the escape character like_pattern
// writes. Without the ESCAPE clause LIKE has no escape character.
constexpr std::string_view kSearchDocsSql =
    "SELECT collection, id, data, created_at, updated_at FROM docs\n"
    "                 WHERE collection = ?1 AND data LIKE ?2 ESCAPE '\\' ORDER BY updated_at DESC";
constexpr std::string_view kDeleteDocSql = "DELETE FROM docs WHERE collection = ?1 AND id = ?2";
// clang-format on

Result<void> write_row(sqlite3* db, std::string_view collection, std::string_view id,
                       std::string_view text, std::int64_t now) {
  Statement statement = TRY(Statement::prepare(db, kPutDocSql));
  TRY(statement.bind_text(1, collection));
  TRY(statement.bind_text(2, id));
  TRY(statement.bind_text(3, text));
  TRY(statement.bind_i64(4, now));
  return statement.run();
}

Result<std::optional<Doc>> read_row(sqlite3* db, std::string_view collection, std::string_view id) {
  Statement statement = TRY(Statement::prepare(db, kGetDocSql));
  TRY(statement.bind_text(1, collection));
  TRY(statement.bind_text(2, id));
  if (!TRY(statement.step())) return std::optional<Doc>();
  return std::optional<Doc>(TRY(doc_from_row(statement)));
}

Result<Doc> change_row(sqlite3* db, std::string_view collection, std::string_view id,
                       std::int64_t now, const DocChange& change) {
  std::optional<Doc> old = TRY(read_row(db, collection, id));
  std::optional<Json> data;
  // doc_from_row gives canonical JSON text, so this read cannot fail; null covers it anyway.
  if (old) data = read_json(old->data_json).value_or(Json());
  const Json updated = TRY(change(std::move(data)));
  TRY(write_row(db, collection, id, write_json(updated), now));
  std::optional<Doc> stored = TRY(read_row(db, collection, id));
  if (!stored) return Error("document vanished after write");
  return std::move(*stored);
}

}  // namespace

Result<Doc> put_doc(Store& store, std::string_view collection, std::string_view id,
                    const Json& data) {
  const std::int64_t now = store.now_ms();
  const std::string text = write_json(data);
  TRY(store.with_connection(
      [&](sqlite3* db) { return write_row(db, collection, id, text, now); }));
  std::optional<Doc> stored = TRY(get_doc(store, collection, id));
  if (!stored) return Error("document vanished after write");
  return std::move(*stored);
}

Result<std::optional<Doc>> get_doc(Store& store, std::string_view collection, std::string_view id) {
  return store.with_connection([&](sqlite3* db) { return read_row(db, collection, id); });
}

Result<Doc> update_doc(Store& store, std::string_view collection, std::string_view id,
                       const DocChange& change) {
  const std::int64_t now = store.now_ms();
  return store.with_connection([&](sqlite3* db) -> Result<Doc> {
    TRY(run_batch(db, "BEGIN IMMEDIATE"));
    Result<Doc> written = change_row(db, collection, id, now, change);
    if (written.ok()) {
      Result<void> committed = run_batch(db, "COMMIT");
      if (committed.ok()) return written;
      written = committed.release_error();
    }
    // The failure's own text is what the caller needs; a failed rollback adds nothing to it.
    (void)run_batch(db, "ROLLBACK");
    return written;
  });
}

Result<std::vector<Doc>> list_docs(Store& store, std::string_view collection) {
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<Doc>> {
    Statement statement = TRY(Statement::prepare(db, kListDocsSql));
    TRY(statement.bind_text(1, collection));
    // A row whose column has the wrong storage class fails the whole list, unlike one whose text
    // is merely not JSON.
    return statement.collect(doc_from_row);
  });
}

Result<std::vector<Doc>> search_docs(Store& store, std::string_view collection,
                                     std::string_view query) {
  // An empty query becomes "%%", which matches every document of the collection.
  const std::string pattern = like_pattern(query);
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<Doc>> {
    Statement statement = TRY(Statement::prepare(db, kSearchDocsSql));
    TRY(statement.bind_text(1, collection));
    TRY(statement.bind_text(2, pattern));
    return statement.collect(doc_from_row);
  });
}

Result<void> delete_doc(Store& store, std::string_view collection, std::string_view id) {
  return store.with_connection([&](sqlite3* db) -> Result<void> {
    Statement statement = TRY(Statement::prepare(db, kDeleteDocSql));
    TRY(statement.bind_text(1, collection));
    TRY(statement.bind_text(2, id));
    return statement.run();
  });
}

std::string like_pattern(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size() + 2);
  pattern += '%';
  for (char c : text) {
    // The backslash needs escaping too, or it would act on the character after it. For example,
    // 50%_a\b becomes %50\%\_a\\b%.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

Result<Doc> doc_from_row(const Statement& row) {
  Doc doc;
  doc.collection = TRY(row.column_text(0));
  doc.id = TRY(row.column_text(1));
  std::string text = TRY(row.column_text(2));
  doc.created_at = TRY(row.column_i64(3));
  doc.updated_at = TRY(row.column_i64(4));
  // What put_doc wrote is already canonical and is kept as it is; anything else is read and
  // written again, and text another program stored that is not JSON reads as null rather than
  // failing the list.
  if (is_canonical_json(text)) {
    doc.data_json = std::move(text);
  } else {
    auto parsed = read_json(text);
    // write_json brings foreign but valid JSON to the same canonical form, so data_json can be
    // copied into a reply without another check.
    doc.data_json = parsed.ok() ? write_json(parsed.value()) : std::string("null");
  }
  return doc;
}

}  // namespace dravik
