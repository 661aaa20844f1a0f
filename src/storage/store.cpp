/*
 * Opens the database in steps: the path is checked, the connection opened and configured, the
 * case-folding functions added and the schema batch run, and a Store is built only once all of
 * that has succeeded. An early return closes the connection through its owner.
 */
#include "storage/store.h"

#include <chrono>
#include <string>

#include "core/text.h"
#include "storage/case_fold.h"
#include "storage/sqlite_error.h"
#include "storage/statement.h"
#include "storage/store_schema.h"

namespace dravik {
std::int64_t unix_time_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<SqliteDb> create_schema(SqliteDb db) {
  // On failure `db` goes out of scope here, which closes the connection.
  TRY(run_batch(db.get(), kSchemaSql));
  return db;
}

Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& path, StoreClock clock) {
  const std::string& native = path.native();
  // c_str() ends at the first NUL, so such a path would silently open a different, shorter-named
  // file.
  if (native.find('\0') != std::string::npos)
    return Error("The database path contains a NUL character.");
  if (!is_valid_utf8(native)) return Error("The database path is not valid UTF-8.");

  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(native.c_str(), &raw, kStoreOpenFlags, nullptr);
  // SQLite can hand back a handle even when the open fails, so it is owned before the code is
  // checked.
  SqliteDb db(raw);
  if (code != SQLITE_OK) return sqlite_error(db.get(), code);
  code = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (code != SQLITE_OK) return sqlite_error(db.get(), code);
  TRY(add_case_fold_functions(db.get()));

  db = TRY(create_schema(std::move(db)));
  return std::unique_ptr<Store>(new Store(std::move(db), std::move(clock)));
}

}  // namespace dravik
