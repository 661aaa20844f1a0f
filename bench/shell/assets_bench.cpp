// Serving the embedded files: every request decodes its Brotli stream afresh.
#include <benchmark/benchmark.h>

#include "shell/asset_table.h"
#include "shell/embedded_assets.h"

namespace {

// Times one pass over the whole embedded table, serving every entry by its key and adding up the
// decoded body sizes.
void BM_ServeEveryAsset(benchmark::State& state) {
  auto table = dravik::embedded_assets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& entry : table->entries()) {
      auto served = dravik::serve_asset(*table, entry.key);
      bytes += served.value().body.size();
      benchmark::DoNotOptimize(served);
    }
  }
  // The sum already spans all iterations, so it is not multiplied by their count.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ServeEveryAsset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
