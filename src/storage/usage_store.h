#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/statement.h"
#include "storage/store.h"

namespace dravik {

// The usage of one model over a period.
struct UsageRow {
  std::string model;
  std::int64_t requests = 0;
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
};

// Both lists ordered by model name in byte order.
struct UsageSummary {
  std::vector<UsageRow> all_time;
  std::vector<UsageRow> last_30_days;
};

inline constexpr std::int64_t kUsageWindowMs = 30LL * 86'400'000;

// Records one answered request, stamped with the store's clock read under the lock.
Result<void> record_usage(Store& store, std::string_view model, std::int64_t input_tokens,
                          std::int64_t output_tokens, std::string_view purpose);

// One row per model of the requests recorded at or after `since` (Unix ms).
Result<std::vector<UsageRow>> usage_since(Store& store, std::int64_t since);

// All time and the 30 days of 24 hours up to the call; two lock holds, one per query.
Result<UsageSummary> summarize_usage(Store& store);

// Empties docs, segments and usage, rebuilds the file, then checkpoints and truncates the
// write-ahead log so the deleted rows leave the disk. Stops at the first failing step, whose
// text it returns; the steps before it stay applied. Id counters are kept.
Result<void> wipe_store(Store& store);

// Reads model, COUNT, SUM(input), SUM(output) (columns 0 to 3).
Result<UsageRow> usage_from_row(const Statement& row);

}  // namespace dravik
