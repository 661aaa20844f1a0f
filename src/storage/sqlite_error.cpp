/*
 * Turns an SQLite failure into an Error carrying SQLite's own text.
 */
#include "storage/sqlite_error.h"

namespace dravik {

Error sqlite_error(sqlite3* db, int code) {
  // Given a null connection, sqlite3_errmsg would report "out of memory" whatever the code.
  if (db == nullptr) return Error(sqlite3_errstr(code));
  return Error(sqlite3_errmsg(db));
}

}  // namespace dravik
