#pragma once

#include <sqlite3.h>

#include "core/result.h"

namespace dravik {

// The one place that turns SQLite's report into the error sentence: the connection's own
// message for its last failed call ("database is locked", "no such table: docs"). With no
// connection (a failed open that allocated none) the generic text of `code` is used.
// Call it while the connection's lock is still held, before any other call on it.
Error sqlite_error(sqlite3* db, int code);

}  // namespace dravik
