#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/vad_segmenter.h"

namespace dravik {
namespace {

constexpr size_t kFrame = VadSegmenter::frame_length;

// A stream described frame by frame: 'L' loud (0.1), '.' digital silence.
std::vector<float> frames(const std::string& pattern) {
  std::vector<float> out;
  for (char c : pattern) out.insert(out.end(), kFrame, c == 'L' ? 0.1f : 0.0f);
  return out;
}

std::vector<FinishedSegment> feed(VadSegmenter& vad, const std::vector<float>& samples) {
  return vad.segment_speech(samples);
}

TEST(VadSegmenter, WorkedExampleWithFullPreRoll) {
  VadSegmenter vad;
  // 10 quiet frames (first loud frame at 4800), 8 loud, 23 quiet.
  auto out = feed(vad, frames(std::string(10, '.') + std::string(8, 'L') + std::string(23, '.')));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].samples.size(), 18240u);  // 38 frames with the 7 of pre-roll
  EXPECT_EQ(out[0].start_ms, 90u);           // 1440 samples
  EXPECT_EQ(out[0].end_ms, 1230u);
  EXPECT_FALSE(vad.in_speech());
}

TEST(VadSegmenter, KeepsOnlySegmentsWithEightLoudFrames) {
  struct Case {
    std::string pattern;
    size_t segments;
  };
  const std::vector<Case> cases{
      {std::string(7, 'L') + std::string(23, '.'), 0},
      {std::string(8, 'L') + std::string(23, '.'), 1},
      // The quiet run restarts after each loud frame.
      {"L..L..L..L..L..L..L..L" + std::string(23, '.'), 1},
      {"L..L..L..L..L..L..L" + std::string(23, '.'), 0},
      {std::string(8, 'L') + std::string(22, '.'), 0},  // not closed yet
  };
  for (const auto& c : cases) {
    VadSegmenter vad;
    auto out = feed(vad, frames(c.pattern));
    EXPECT_EQ(out.size(), c.segments) << c.pattern;
  }
  // Speech at the very start has no pre-roll; the closing quiet frames belong to the segment.
  VadSegmenter vad;
  auto out = feed(vad, frames(std::string(8, 'L') + std::string(23, '.')));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start_ms, 0u);
  EXPECT_EQ(out[0].samples.size(), 31 * kFrame);
}

TEST(VadSegmenter, CutsUninterruptedSpeechAtFourteenSeconds) {
  VadSegmenter vad;
  auto out = feed(vad, frames(std::string(10, '.') + std::string(470, 'L')));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].samples.size(), 224160u);  // 467 frames, pre-roll included
  EXPECT_EQ(out[0].start_ms, 90u);
  // The 10 loud frames after the cut opened a new segment at once, without pre-roll.
  EXPECT_TRUE(vad.in_speech());
  auto rest = vad.flush();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->start_ms, out[0].end_ms);
  EXPECT_EQ(rest->samples.size(), 10 * kFrame);
}

TEST(VadSegmenter, NextSegmentAfterTheCutHasNoPreRoll) {
  VadSegmenter vad;
  auto first = feed(vad, frames(std::string(10, '.') + std::string(460, 'L')));
  ASSERT_EQ(first.size(), 1u);
  const uint64_t cut_end = first[0].end_ms;
  auto second = feed(vad, frames(std::string(8, 'L')));
  ASSERT_TRUE(second.empty());
  auto flushed = vad.flush();
  ASSERT_TRUE(flushed.has_value());
  EXPECT_EQ(flushed->start_ms, cut_end);
  EXPECT_EQ(flushed->samples.size(), 8 * kFrame);
}

TEST(VadSegmenter, ThresholdAndPartialFrames) {
  VadSegmenter vad;
  auto out = feed(vad, std::vector<float>(479, 0.5f));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(vad.level(), 0.0f);  // nothing judged yet
  EXPECT_EQ(vad.consumed(), 0u);
  feed(vad, std::vector<float>(1, 0.5f));
  EXPECT_EQ(vad.consumed(), kFrame);
  EXPECT_FLOAT_EQ(vad.level(), 0.5f);
  EXPECT_TRUE(vad.in_speech());

  VadSegmenter just_below;
  feed(just_below, std::vector<float>(kFrame, 0.0059f));
  EXPECT_FALSE(just_below.in_speech());
  VadSegmenter just_above;
  feed(just_above, std::vector<float>(kFrame, 0.00601f));
  EXPECT_TRUE(just_above.in_speech());
  // A constant frame never lands on 0.006 exactly; one tuned last sample makes the level equal
  // to the threshold, which is quiet: only a level above it is loud.
  std::vector<float> at_threshold(kFrame, 0.006f);
  at_threshold.back() = 0x1.89280ep-8f;
  VadSegmenter exact;
  feed(exact, at_threshold);
  ASSERT_EQ(exact.level(), 0.006f);
  EXPECT_FALSE(exact.in_speech());
  EXPECT_GT(exact.noise_floor(), 0.002f) << "a quiet frame moves the noise floor";
}

TEST(VadSegmenter, NoiseFloorStaysWithinItsBounds) {
  VadSegmenter silence;
  feed(silence, frames(std::string(50, '.')));
  EXPECT_LT(silence.noise_floor(), 0.002f * 0.1f);  // 5 % down per frame
  // Steady background just under the threshold pulls the floor up by at most 7.5 % a frame and
  // never past 0.05.
  VadSegmenter noisy;
  float previous = noisy.noise_floor();
  for (int i = 0; i < 400; ++i) {
    const float amplitude = std::max(2.5f * noisy.noise_floor(), 0.006f) * 0.99f;
    feed(noisy, std::vector<float>(kFrame, amplitude));
    ASSERT_FALSE(noisy.in_speech()) << i;
    if (2.5f * previous > 0.006f) EXPECT_LE(noisy.noise_floor(), previous * 1.0751f) << i;
    previous = noisy.noise_floor();
  }
  EXPECT_LE(noisy.noise_floor(), 0.05f);
  EXPECT_GT(noisy.noise_floor(), 0.04f);
}

TEST(VadSegmenter, NanInputCannotFreezeTheNoiseFloor) {
  VadSegmenter vad;
  std::vector<float> nan_frame(kFrame, std::nanf(""));
  feed(vad, nan_frame);
  EXPECT_TRUE(std::isfinite(vad.noise_floor()));
  EXPECT_FALSE(vad.in_speech());
  auto out = feed(vad, frames(std::string(8, 'L') + std::string(23, '.')));
  EXPECT_EQ(out.size(), 1u);  // speech is still recognised afterwards
}

TEST(VadSegmenter, SegmentsDoNotDependOnBlockSizes) {
  std::mt19937 random(3);
  std::vector<float> stream;
  for (int burst = 0; burst < 6; ++burst) {
    auto quiet = frames(std::string(30 + burst * 7, '.'));
    stream.insert(stream.end(), quiet.begin(), quiet.end());
    std::uniform_real_distribution<float> speech(-0.3f, 0.3f);
    for (int i = 0; i < 480 * (9 + burst * 20); ++i) stream.push_back(speech(random));
  }
  auto tail = frames(std::string(30, '.'));
  stream.insert(stream.end(), tail.begin(), tail.end());

  auto summarize = [](const std::vector<FinishedSegment>& segments) {
    std::vector<std::tuple<uint64_t, uint64_t, size_t>> out;
    for (const auto& s : segments) out.emplace_back(s.start_ms, s.end_ms, s.samples.size());
    return out;
  };
  VadSegmenter whole;
  const auto expected = summarize(whole.segment_speech(stream));
  ASSERT_EQ(expected.size(), 6u);
  for (size_t block : {1u, 7u, 479u, 480u, 481u, 1600u, 16000u}) {
    VadSegmenter pieces;
    std::vector<FinishedSegment> got;
    for (size_t at = 0; at < stream.size(); at += block) {
      const size_t n = std::min(block, stream.size() - at);
      for (auto& s : pieces.segment_speech(std::span<const float>(stream.data() + at, n)))
        got.push_back(std::move(s));
    }
    EXPECT_EQ(summarize(got), expected) << "block " << block;
    EXPECT_LT(pieces.pending_size(), kFrame);
  }
}

}  // namespace
}  // namespace dravik
