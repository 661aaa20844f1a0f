#include "storage/usage_store.h"

#include "storage/sqlite_error.h"

namespace dravik {
namespace {

// Statement texts stay whole, one line of SQL per source line.
// clang-format off
constexpr std::string_view kRecordUsageSql =
    "INSERT INTO usage (at, model, input_tokens, output_tokens, purpose) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kUsageSinceSql =
    "SELECT model, COUNT(*), SUM(input_tokens), SUM(output_tokens) FROM usage\n"
    "                 WHERE at >= ?1 GROUP BY model ORDER BY model";
constexpr std::string_view kWipeSql = "DELETE FROM docs; DELETE FROM segments; DELETE FROM usage; VACUUM;";
// clang-format on

}  // namespace

Result<void> record_usage(Store& store, std::string_view model, std::int64_t input_tokens,
                          std::int64_t output_tokens, std::string_view purpose) {
  return store.with_connection([&](sqlite3* db) -> Result<void> {
    const std::int64_t now = store.now_ms();
    Statement statement = TRY(Statement::prepare(db, kRecordUsageSql));
    TRY(statement.bind_i64(1, now));
    TRY(statement.bind_text(2, model));
    TRY(statement.bind_i64(3, input_tokens));
    TRY(statement.bind_i64(4, output_tokens));
    TRY(statement.bind_text(5, purpose));
    return statement.run();
  });
}

Result<std::vector<UsageRow>> usage_since(Store& store, std::int64_t since) {
  return store.with_connection([&](sqlite3* db) -> Result<std::vector<UsageRow>> {
    Statement statement = TRY(Statement::prepare(db, kUsageSinceSql));
    TRY(statement.bind_i64(1, since));
    return statement.collect(usage_from_row);
  });
}

Result<UsageSummary> summarize_usage(Store& store) {
  const std::int64_t now = store.now_ms();
  UsageSummary summary;
  summary.all_time = TRY(usage_since(store, 0));
  summary.last_30_days = TRY(usage_since(store, now - kUsageWindowMs));
  return summary;
}

Result<void> wipe_store(Store& store) {
  return store.with_connection([&](sqlite3* db) -> Result<void> {
    TRY(run_batch(db, kWipeSql));
    // In WAL mode VACUUM writes the rebuilt pages to the log and the old ones stay in the main
    // file until a checkpoint; truncating the log afterwards leaves no wiped row on disk.
    int code = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code != SQLITE_OK) return sqlite_error(db, code);
    return {};
  });
}

Result<UsageRow> usage_from_row(const Statement& row) {
  UsageRow usage;
  usage.model = TRY(row.column_text(0));
  usage.requests = TRY(row.column_i64(1));
  usage.input_tokens = TRY(row.column_i64(2));
  usage.output_tokens = TRY(row.column_i64(3));
  return usage;
}

}  // namespace dravik
