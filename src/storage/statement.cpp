/*
 * Wraps SQLite's prepared statements so that each failure becomes a Result error. A caller
 * prepares, binds parameters counted from 1, then steps, runs or collects, and reads columns
 * counted from 0 while a row is current. run_batch builds on the same calls to work through a text
 * of several statements by following each one's tail.
 */
#include "storage/statement.h"

#include "storage/sqlite_error.h"

namespace dravik {
namespace {

// The names carry their article so they fit after "is" in the column errors; SQLITE_NULL takes the
// default branch.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "null";
  }
}

// The column's name for an error sentence; SQLite gives none only when out of memory.
std::string column_label(sqlite3_stmt* statement, int index) {
  const char* name = sqlite3_column_name(statement, index);
  return name ? name : "#" + std::to_string(index);
}

}  // namespace

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length is passed along, so the view needs no terminating NUL.
  int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  SqliteStatementPtr statement(raw);
  if (code != SQLITE_OK) return sqlite_error(db, code);
  // SQLite sets tail to a position inside the caller's buffer, so the rest is a view into the same
  // text and stays valid after this statement is gone.
  std::string_view rest =
      tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view();
  return Statement(db, std::move(statement), rest);
}

Result<void> Statement::bind_text(int index, std::string_view text) {
  int code = sqlite3_bind_text64(m_statement.get(), index, text.data(), text.size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
  if (code != SQLITE_OK) return sqlite_error(m_db, code);
  return {};
}

Result<void> Statement::bind_i64(int index, std::int64_t value) {
  int code = sqlite3_bind_int64(m_statement.get(), index, value);
  if (code != SQLITE_OK) return sqlite_error(m_db, code);
  return {};
}

Result<bool> Statement::step() {
  int code = sqlite3_step(m_statement.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return sqlite_error(m_db, code);
}

Result<void> Statement::run() {
  // TRY sits in the condition, so a failing step returns from run at once and a false one ends the
  // loop.
  while (TRY(step())) {
  }
  return {};
}

Result<std::string> Statement::column_text(int index) const {
  // The type is asked for before the value is read, since a conversion by SQLite may change what
  // sqlite3_column_type reports.
  int type = sqlite3_column_type(m_statement.get(), index);
  if (type != SQLITE_TEXT) {
    return Error(std::string("The stored value of column ") +
                 column_label(m_statement.get(), index) + " is " + storage_class_name(type) +
                 ", not text");
  }
  // Text first, then its size: the size of the converted form is the one that counts.
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), index));
  int size = sqlite3_column_bytes(m_statement.get(), index);
  if (bytes == nullptr) {
    // A null pointer for a text value means an empty string unless SQLite ran out of memory while
    // producing it, so the error code tells the two apart.
    if (sqlite3_errcode(m_db) == SQLITE_NOMEM) return sqlite_error(m_db, SQLITE_NOMEM);
    return std::string();
  }
  // Copied with its explicit size, which keeps embedded NULs and lets the result outlive the next
  // step.
  return std::string(bytes, static_cast<std::size_t>(size));
}

Result<std::int64_t> Statement::column_i64(int index) const {
  int type = sqlite3_column_type(m_statement.get(), index);
  // Without this check SQLite would convert silently: the text "12" would read as 12 and "abc" as
  // 0.
  if (type != SQLITE_INTEGER) {
    return Error(std::string("The stored value of column ") +
                 column_label(m_statement.get(), index) + " is " + storage_class_name(type) +
                 ", not an integer");
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(m_statement.get(), index));
}

// For "A; B;" the first pass runs A and leaves " B;", the second runs B and leaves nothing, which
// ends the loop. Statements before a failing one keep their effect.
Result<void> run_batch(sqlite3* db, std::string_view sql) {
  while (!sql.empty()) {
    Statement statement = TRY(Statement::prepare(db, sql));
    // A lone ";" or a comment prepares to nothing; stop only when no text was consumed.
    if (!statement.empty()) TRY(statement.run());
    if (statement.tail().size() == sql.size()) break;
    sql = statement.tail();
  }
  return {};
}

}  // namespace dravik
