#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "audio/source_pipeline.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

struct Recorded {
  std::string name;
  std::string payload;
  size_t segments_before;  // segments already sent when the event went out
};

struct PipelineRun {
  std::vector<Recorded> events;
  std::vector<SpeechSegment> segments;
};

// Runs a pipeline over the given chunks on its own thread, as a session does.
PipelineRun run_pipeline(std::vector<AudioChunk> chunks) {
  PipelineRun run;
  auto [chunk_tx, chunk_rx] = Channel<AudioChunk>::create();
  auto [segment_tx, segment_rx] = Channel<SpeechSegment>::create();
  auto drain = [&, rx = &segment_rx] {
    while (auto segment = rx->try_receive()) run.segments.push_back(std::move(*segment));
  };
  EmitEvent emit = [&](std::string_view name, const std::string& payload) {
    drain();
    run.events.push_back({std::string(name), payload, run.segments.size()});
  };
  for (auto& chunk : chunks) EXPECT_TRUE(chunk_tx.send(std::move(chunk)));
  chunk_tx.release();
  std::thread thread([&, rx = std::move(chunk_rx), tx = std::move(segment_tx)]() mutable {
    run_source_pipeline(emit, std::move(rx), std::move(tx), "You", "mic");
  });
  thread.join();
  drain();
  return run;
}

AudioChunk constant_chunk(size_t samples, float value, uint32_t rate, uint16_t channels) {
  return AudioChunk{std::vector<float>(samples, value), rate, channels};
}

TEST(SourcePipeline, EmitsOneLevelEventPerHundredMilliseconds) {
  // 480 stereo frames at 48 kHz give 160 samples at 16 kHz: the tenth chunk reaches 1600.
  std::vector<AudioChunk> chunks;
  for (int i = 0; i < 10; ++i) chunks.push_back(constant_chunk(960, 0.0f, 48000, 2));
  auto run = run_pipeline(std::move(chunks));
  ASSERT_EQ(run.events.size(), 2u);
  EXPECT_EQ(run.events[0].name, "audio:level");
  EXPECT_EQ(run.events[0].payload, R"({"source":"mic","level":0.0})");
  EXPECT_EQ(run.events[1].payload, R"({"source":"mic","level":0.0})");  // the final one

  // One long chunk gives one event however long it is.
  auto long_run = run_pipeline({constant_chunk(16000 * 3, 0.25f, 16000, 1)});
  ASSERT_EQ(long_run.events.size(), 2u);
  EXPECT_EQ(long_run.events[0].payload, R"({"source":"mic","level":0.25})");
}

TEST(SourcePipeline, EmptyStreamOnlyReportsLevelZero) {
  auto run = run_pipeline({});
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].payload, R"({"source":"mic","level":0.0})");
  EXPECT_TRUE(run.segments.empty());
  // A chunk without samples and channel count 0 and rate 0 is accepted too.
  auto odd = run_pipeline({AudioChunk{{}, 0, 0}});
  EXPECT_EQ(odd.events.size(), 1u);
}

TEST(SourcePipeline, FlushesOpenSpeechAtTheEndOfTheStream) {
  struct Case {
    size_t loud_frames;
    size_t segments;
  };
  for (const Case c : {Case{8, 1}, Case{7, 0}}) {
    // 16 kHz mono: 10 quiet frames, then loud frames, and the stream ends mid-speech.
    std::vector<float> samples(480 * 10, 0.0f);
    samples.insert(samples.end(), 480 * c.loud_frames, 0.2f);
    auto run = run_pipeline({AudioChunk{samples, 16000, 1}});
    ASSERT_EQ(run.segments.size(), c.segments) << c.loud_frames;
    if (c.segments) {
      EXPECT_EQ(run.segments[0].speaker, "You");
      EXPECT_EQ(run.segments[0].start_ms, 90u);
      EXPECT_EQ(run.segments[0].end_ms, (1440 + 480 * (7 + c.loud_frames)) * 1000 / 16000);
    }
    EXPECT_EQ(run.events.back().payload, R"({"source":"mic","level":0.0})");
    EXPECT_EQ(run.events.back().segments_before, c.segments)
        << "the segment goes out before the last level";
  }
}

TEST(SourcePipeline, RateChangeRestartsTheResamplerButNotTheClock) {
  // 0.9 s of silence at 48 kHz stereo, then speech at 16 kHz: the speech starts at 900 ms.
  std::vector<AudioChunk> chunks{constant_chunk(86400, 0.0f, 48000, 2)};
  chunks.push_back(constant_chunk(480 * 8, 0.3f, 16000, 1));
  chunks.push_back(constant_chunk(480 * 23, 0.0f, 16000, 1));
  auto run = run_pipeline(std::move(chunks));
  ASSERT_EQ(run.segments.size(), 1u);
  EXPECT_EQ(run.segments[0].start_ms, 900u - 210u);
  EXPECT_EQ(run.segments[0].end_ms, 900u + 31u * 30u);
}

TEST(SourcePipeline, ALostDeviceClosesTheOpenSpeechAndTheGapKeepsTheClock) {
  auto [chunk_tx, chunk_rx] = Channel<AudioChunk>::create();
  auto [segment_tx, segment_rx] = Channel<SpeechSegment>::create();
  std::mutex mutex;
  std::vector<std::string> seen;  // events and changes in order, each with the segments sent so far
  std::vector<SpeechSegment> segments;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    while (auto segment = segment_rx.try_receive()) segments.push_back(std::move(*segment));
    seen.push_back(what + " after " + std::to_string(segments.size()));
  };
  EmitEvent emit = [&](std::string_view, const std::string& payload) {
    if (payload.find(R"("level":0.0)") != std::string::npos) note("level 0");
  };
  SourceChange on_change = [&](bool recording, const std::string& text) {
    note(recording ? "records" : "lost: " + text);
  };
  std::thread thread([&, rx = std::move(chunk_rx), tx = std::move(segment_tx)]() mutable {
    run_source_pipeline(emit, std::move(rx), std::move(tx), "You", "mic", on_change);
  });
  auto speech = [](size_t loud, size_t quiet_after) {
    std::vector<float> samples(480 * 10, 0.0f);
    samples.insert(samples.end(), 480 * loud, 0.2f);
    samples.insert(samples.end(), 480 * quiet_after, 0.0f);
    return AudioChunk{samples, 16000, 1};
  };
  // Speech still open when the device goes: 10 quiet frames, then 10 loud ones.
  ASSERT_TRUE(chunk_tx.send(speech(10, 0)));
  ASSERT_TRUE(chunk_tx.send(AudioChunk::lost("The microphone is gone.")));
  // The device is away for a while: this gap is what is measured.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(chunk_tx.send(AudioChunk::resumed()));
  ASSERT_TRUE(chunk_tx.send(speech(10, 23)));
  chunk_tx.release();
  thread.join();

  // The cut speech goes out before the loss is told; the level of the last chunk is quiet too.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"level 0 after 1", "lost: The microphone is gone. after 1",
                                      "records after 1", "level 0 after 2", "level 0 after 2"}));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].start_ms, 90u);
  EXPECT_EQ(segments[0].end_ms, 600u);
  // 600 ms before the gap, then the gap (300 ms, give or take how the pipeline thread saw it),
  // then 300 ms of quiet of which 210 ms are pre-roll.
  EXPECT_GE(segments[1].start_ms, 600u + 290u + 90u);
  EXPECT_LT(segments[1].start_ms, 600u + 300u + 90u + 2000u);
}

}  // namespace
}  // namespace dravik
