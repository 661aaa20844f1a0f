// transcribe_segment on the generated model against a direct whisper_full_with_state call with
// the same parameters on the same samples: the wrapper should add nothing measurable.
//
// The random weights make whisper.cpp fall back to sampling, whose generator lives in the
// decoding state and advances with every call. Each iteration therefore starts from a fresh
// state (made with the clock paused), so both sides do exactly the same decoding work.
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "transcribe/speech_model.h"
#include "whisper_test_model.h"

namespace dravik {
namespace {

constexpr int kThreads = 1;  // one thread: the comparison should not hinge on scheduling

const std::filesystem::path& model_file() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() / "dravik-bench-model.bin";
    if (!tools::write_test_model(file).empty()) std::abort();
    return file;
  }();
  return path;
}

std::unique_ptr<SpeechModel> load() {
  auto made = SpeechModel::load(model_file(), "en", kThreads);
  if (!made.ok()) std::abort();
  return made.release_value();
}

std::vector<float> samples() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-0.3f, 0.3f);
  std::vector<float> out(32000);  // 2 s: long enough to be decoded without padding
  for (auto& x : out) x = value(random);
  return out;
}

void BM_TranscribeSegment(benchmark::State& state) {
  const auto audio = samples();
  for (auto _ : state) {
    state.PauseTiming();
    auto model = load();
    state.ResumeTiming();
    auto text = transcribe_segment(*model, audio);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}

void BM_DirectWhisperFull(benchmark::State& state) {
  const auto audio = samples();
  auto model = load();  // for its context; each iteration gets its own state
  for (auto _ : state) {
    state.PauseTiming();
    whisper_state* fresh = whisper_init_state(model->context());
    state.ResumeTiming();
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.greedy.best_of = 1;
    params.language = "en";
    params.n_threads = kThreads;
    params.print_special = params.print_progress = params.print_realtime = params.print_timestamps = false;
    params.no_context = true;
    params.suppress_blank = true;
    int code = whisper_full_with_state(model->context(), fresh, params, audio.data(), int(audio.size()));
    benchmark::DoNotOptimize(code);
    const int n = whisper_full_n_segments_from_state(fresh);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(whisper_full_get_segment_text_from_state(fresh, i));
    state.PauseTiming();
    whisper_free_state(fresh);
    state.ResumeTiming();
  }
}

// The decode itself is deterministic; on a shared machine the minimum over repetitions is the
// figure least disturbed by other load.
double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

BENCHMARK(BM_DirectWhisperFull)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly();
BENCHMARK(BM_TranscribeSegment)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
