// transcribe_segment on the generated model against a direct whisper_full_with_state call with
// the same parameters on the same samples: the wrapper should add nothing measurable.
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "transcribe/speech_model.h"
#include "whisper_test_model.h"

namespace dravik {
namespace {

constexpr int kThreads = 2;

SpeechModel& model() {
  static std::unique_ptr<SpeechModel> loaded = [] {
    const auto path = std::filesystem::temp_directory_path() / "dravik-bench-model.bin";
    if (!tools::write_test_model(path).empty()) std::abort();
    auto made = SpeechModel::load(path, "en", kThreads);
    std::filesystem::remove(path);
    if (!made.ok()) std::abort();
    return made.release_value();
  }();
  return *loaded;
}

std::vector<float> samples() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-0.3f, 0.3f);
  std::vector<float> out(32000);  // 2 s: long enough to be decoded without padding
  for (auto& x : out) x = value(random);
  return out;
}

void BM_TranscribeSegment(benchmark::State& state) {
  auto& m = model();
  const auto audio = samples();
  for (auto _ : state) {
    auto text = transcribe_segment(m, audio);
    benchmark::DoNotOptimize(text);
  }
}

void BM_DirectWhisperFull(benchmark::State& state) {
  auto& m = model();
  const auto audio = samples();
  for (auto _ : state) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.greedy.best_of = 1;
    params.language = "en";
    params.n_threads = kThreads;
    params.print_special = params.print_progress = params.print_realtime = params.print_timestamps =
        false;
    params.no_context = true;
    params.suppress_blank = true;
    int code =
        whisper_full_with_state(m.context(), m.state(), params, audio.data(), int(audio.size()));
    benchmark::DoNotOptimize(code);
    const int n = whisper_full_n_segments_from_state(m.state());
    for (int i = 0; i < n; ++i)
      benchmark::DoNotOptimize(whisper_full_get_segment_text_from_state(m.state(), i));
  }
}

// Interleaved so that machine drift hits both alike.
BENCHMARK(BM_DirectWhisperFull)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TranscribeSegment)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DirectWhisperFull)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TranscribeSegment)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
