#pragma once

#include <sqlite3.h>

#include <memory>

namespace dravik {

// Owners of the two SQLite handles the store uses. close_v2 defers the close until every
// statement of the connection is finalised, so destruction order never matters.
struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

}  // namespace dravik
