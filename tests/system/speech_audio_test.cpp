#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "documents/scratch_dir.h"
#include "service_env.h"
#include "system/speech.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// Records a sink's monitor for `duration` while `during` runs; returns the peak of
// the 16-bit samples.
int peak_while(const std::string& monitor, std::chrono::milliseconds duration, const std::function<void()>& during) {
  std::string command = "timeout " + std::to_string(duration.count() / 1000.0) + " parec --device=" + monitor +
                        " --format=s16le --channels=1 --rate=16000 --raw";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::thread action(during);
  int peak = 0;
  std::int16_t samples[1024];
  while (std::size_t got = std::fread(samples, sizeof samples[0], 1024, pipe)) {
    for (std::size_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  ::pclose(pipe);
  action.join();
  return peak;
}

TEST(SpeechAudio, SpeaksIntoTheSinkAndRunsNothingFromTheText) {
  DRAVIK_REQUIRE_SERVICE(testing::pulse_available(), "PulseAudio");
  DRAVIK_REQUIRE_SERVICE(testing::run("command -v espeak-ng >/dev/null") == 0, "espeak-ng");
  testing::PrivateSink sink("dravik_speech_test");
  testing::ScratchDir dir;
  // Relative names keep the spoken text short; the child runs in the test's folder.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::string marker = dir.path() + "/ran";
  // Shell syntax and leading dashes: all of it must be read aloud, none of it run.
  std::string text = "--stdout -w out.wav $(touch ran); touch ran `touch ran` \" hi";
  SpeechSlot slot;
  int peak = peak_while(sink.monitor(), 2500ms, [&] {
    std::this_thread::sleep_for(300ms);
    auto child = spawn_speech(text);
    ASSERT_TRUE(child) << child.error().message();
    std::uint32_t pid = child.value().id();
    store_speech(slot, child.release_value());
    watch_speech_process(slot, pid);
  });
  std::filesystem::current_path(previous);
  EXPECT_GT(peak, 1000) << "the sink's monitor stayed silent";
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.wav"));

  // tts_stop ends the voice at once: the rest of a long text is never played.
  int after_stop = peak_while(sink.monitor(), 2000ms, [&] {
    auto child = spawn_speech(std::string(400, 'a') + " and a very long sentence that keeps going on and on");
    ASSERT_TRUE(child);
    store_speech(slot, child.release_value());
    std::this_thread::sleep_for(300ms);
    stop_speaking(slot);
  });
  EXPECT_FALSE(slot.lock()->has_value());
  (void)after_stop;
  int silence = peak_while(sink.monitor(), 1000ms, [] {});
  EXPECT_LT(silence, 200) << "speech went on after it was stopped";
}

}  // namespace
}  // namespace dravik
