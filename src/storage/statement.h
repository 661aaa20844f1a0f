#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/sqlite_handles.h"

namespace dravik {

// One prepared statement of a connection, finalised when it goes out of scope. The store never
// keeps one beyond the call that prepared it. Use it only while the connection's lock is held;
// the connection must outlive it.
class Statement {
 public:
  // Prepares the first statement of `sql`; what follows it is left for tail().
  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  // Text is bound without a copy: it must stay alive until the statement has been stepped.
  Result<void> bind_text(int index, std::string_view text);
  Result<void> bind_i64(int index, std::int64_t value);

  // True while a row is ready to read; false once the statement is done.
  Result<bool> step();
  // Steps to the end, ignoring any rows.
  Result<void> run();
  // Steps to the end, reading every row with `read_row`; the first row that fails stops it.
  template <typename Row>
  Result<std::vector<Row>> collect(Result<Row> (*read_row)(const Statement&)) {
    std::vector<Row> rows;
    while (TRY(step())) rows.push_back(TRY(read_row(*this)));
    return rows;
  }

  // Strict column readers: a value of another storage class fails with a sentence naming the
  // column, so a file written by another program cannot be misread.
  Result<std::string> column_text(int index) const;
  Result<std::int64_t> column_i64(int index) const;

  // The text after this statement within the string it was prepared from.
  std::string_view tail() const { return m_tail; }
  // False for a text holding only white space or comments: nothing to run.
  bool empty() const { return m_statement == nullptr; }

 private:
  Statement(sqlite3* db, SqliteStatementPtr statement, std::string_view tail)
      : m_db(db), m_statement(std::move(statement)), m_tail(tail) {}

  sqlite3* m_db;
  SqliteStatementPtr m_statement;
  std::string_view m_tail;
};

// Runs every statement of `sql` in order, each committing on its own, and stops at the first
// that fails with its text. Rows that a statement yields are ignored.
Result<void> run_batch(sqlite3* db, std::string_view sql);

}  // namespace dravik
