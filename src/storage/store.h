#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/guarded.h"
#include "core/result.h"
#include "storage/sqlite_handles.h"

namespace dravik {

// Unix milliseconds, UTC, the part below one millisecond dropped.
using StoreClock = std::function<std::int64_t()>;
std::int64_t unix_time_ms();

// The one connection to "dravik.db" with the lock that guards it. Every store operation takes the
// lock for exactly one statement or one batch and never calls another operation while holding
// it. Safe from any thread. Lives as long as the application state.
class Store {
 public:
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs `work(sqlite3*)` under the lock and returns what it returns. An exception leaving `work`
  // releases the lock, so a failed holder never blocks the next caller.
  template <typename F>
  decltype(auto) with_connection(F&& work) {
    return m_db.with(
        [&](SqliteDb& db) -> decltype(auto) { return std::forward<F>(work)(db.get()); });
  }

  // The store's clock; a constructor seam so tests can place rows in time.
  std::int64_t now_ms() const { return m_clock(); }

 private:
  friend Result<std::unique_ptr<Store>> open_store(const std::filesystem::path&, StoreClock);
  Store(SqliteDb db, StoreClock clock) : m_db(std::move(db)), m_clock(std::move(clock)) {}

  Guarded<SqliteDb> m_db;
  StoreClock m_clock;
};

// Opens (creating when missing) the database file at `path` with a 5000 ms busy time-out and
// runs the schema batch. Fails with SQLite's own text ("unable to open database file", "file is
// not a database", ...) or with a sentence about a path that is not UTF-8 or holds a NUL.
Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& path,
                                          StoreClock clock = unix_time_ms);

// Runs the schema batch on a freshly opened connection; on failure the connection is closed.
Result<SqliteDb> create_schema(SqliteDb db);

}  // namespace dravik
