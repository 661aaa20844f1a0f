// Splitting and folding a recorded 2 MB stream of each provider, against a bare scan of the
// same bytes for "\n\n". Chunks of 1400 bytes stand in for what one socket read delivers.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ai/sse_fixtures.h"
#include "ai/sse_parser.h"
#include "ai/stream_events.h"

namespace dravik {
namespace {

constexpr std::size_t kTarget = 2u << 20;
constexpr std::size_t kChunk = 1400;

// The recorded stream's text events repeated to 2 MB, framed by its first and last events.
std::string two_megabytes(bool openai) {
  std::string out;
  if (openai) {
    while (out.size() < kTarget)
      out +=
          "data: "
          "{\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"created\":1700000000,\"model\":"
          "\"gpt-test\","
          "\"choices\":[{\"index\":0,\"delta\":{\"content\":\" "
          "stre\xC3\xA9m\"},\"finish_reason\":null}]}\n\n";
    out += testing::openai_stream();
  } else {
    out = testing::anthropic_stream();
    while (out.size() < kTarget)
      out +=
          "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
          "\"delta\":{\"type\":\"text_delta\",\"text\":\" stre\xC3\xA9m\"}}\n\n";
    out += testing::anthropic_stream();
  }
  return out;
}

void split_and_fold(benchmark::State& state, bool openai) {
  const std::string stream = two_megabytes(openai);
  for (auto _ : state) {
    SseParser parser;
    AiResult answer;
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < stream.size(); at += kChunk) {
      // The streamed answer's own path: event data, members read from the text, fold.
      for (const std::string& data :
           parser.push_data(std::string_view(stream).substr(at, kChunk))) {
        std::optional<EventFields> event = scan_event_fields(data);
        if (!event) continue;
        FoldResult fold =
            openai ? fold_openai_chunk(*event, answer) : fold_anthropic_event(*event, answer);
        pieces += fold.piece.has_value();
      }
    }
    benchmark::DoNotOptimize(pieces);
    benchmark::DoNotOptimize(answer.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void bare_scan(benchmark::State& state, bool openai) {
  const std::string stream = two_megabytes(openai);
  for (auto _ : state) {
    std::size_t separators = 0;
    for (std::size_t i = 0; i + 1 < stream.size(); ++i)
      separators += stream[i] == '\n' && stream[i + 1] == '\n';
    benchmark::DoNotOptimize(separators);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK_CAPTURE(split_and_fold, anthropic, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bare_scan, anthropic, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(split_and_fold, openai, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bare_scan, openai, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
