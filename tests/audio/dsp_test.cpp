/*
 * Tests the sample arithmetic between capture and the 16 kHz mono signal: format conversion,
 * downmixing, resampling and the level message. Inputs are small enough to work out by hand,
 * except for the block size test, which compares the resampler with itself on random data. A
 * Resampler keeps unfinished input between calls, so separate cases use separate objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "audio/audio_level.h"
#include "audio/downmix.h"
#include "audio/resampler.h"
#include "audio/sample_format.h"

namespace dravik {
namespace {

// Each sample equals its index, so an averaged output shows directly which inputs went into it.
std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
  return v;
}

TEST(Downmix, AveragesWholeFramesAndDropsTheRest) {
  struct Case {
    std::vector<float> in;
    uint16_t channels;
    std::vector<float> out;
  };
  // Zero channels is treated like mono. With 2 channels, 7 samples make 3 whole frames and the
  // last 13 is dropped; a single stereo sample gives no output at all.
  const std::vector<Case> cases{
      {{1, 2, 3}, 0, {1, 2, 3}},
      {{1, 2, 3}, 1, {1, 2, 3}},
      {{1, 3, 5, 7, 9, 11, 13}, 2, {2, 6, 10}},  // 7 stereo samples give 3
      {{3, 6, 9, 1, 1, 1}, 3, {6, 1}},
      {{}, 2, {}},
      {{0.5f}, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(downmix_to_mono(c.in, c.channels), c.out)
        << "channels " << c.channels << " size " << c.in.size();
  }
}

TEST(Resampler, AveragesTheInputSamplesEachOutputTouches) {
  // 48 kHz: 0-2, 3-5, 6-8 ...
  Resampler r48(48000);
  // The ratio is 48000 / 16000 = 3, so the first output is (0 + 1 + 2) / 3 = 1.
  EXPECT_EQ(r48.process(ramp(9)), (std::vector<float>{1, 4, 7}));

  // 44.1 kHz: 0-2, then 2-5, then 5-8 (boundary samples are shared).
  Resampler r44(44100);
  // The ratio is 2.75625. The second output spans 2.75625 to 5.5125 and so touches samples 2 to 5,
  // whose plain average is 3.5.
  auto out44 = r44.process(ramp(9));
  ASSERT_EQ(out44.size(), 3u);
  EXPECT_FLOAT_EQ(out44[0], 1.0f);
  EXPECT_FLOAT_EQ(out44[1], 3.5f);
  EXPECT_FLOAT_EQ(out44[2], 6.5f);

  // 8 kHz: every sample twice.
  Resampler r8(8000);
  EXPECT_EQ(r8.process(std::vector<float>{1, 2, 3}), (std::vector<float>{1, 1, 2, 2, 3, 3}));

  // An interval that ends exactly on a sample boundary does not touch the next sample: 160
  // outputs at 44.1 kHz span exactly 441 inputs, however the input is cut.
  Resampler exact(44100);
  // 160 times 2.75625 is 441. A position that drifted slightly upwards would hold the last output
  // back for a 442nd sample, giving 159 here and mixing a 5 into the next one.
  auto first = exact.process(std::vector<float>(441, 1.0f));
  auto next = exact.process(std::vector<float>{5.0f, 5.0f, 5.0f});
  EXPECT_EQ(first.size(), 160u);
  EXPECT_EQ(first.back(), 1.0f);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0], 5.0f);

  // 16 kHz passes through and keeps nothing back.
  Resampler r16(16000);
  std::vector<float> odd{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(r16.process(odd), odd);
  EXPECT_EQ(r16.pending_size(), 0u);

  // Rate 0 counts as 1 Hz.
  EXPECT_DOUBLE_EQ(Resampler(0).ratio(), 1.0 / 16000.0);
}

TEST(Resampler, OutputDoesNotDependOnBlockSizes) {
  // The fixed seed repeats the same input on each run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1, 1);
  std::vector<float> input(48000 + 17);
  for (auto& x : input) x = value(random);
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
    Resampler whole(rate);
    const auto expected = whole.process(input);
    Resampler pieces(rate);
    std::vector<float> got;
    // Size 0 is included, so empty blocks must leave the resampler's state as it was.
    std::uniform_int_distribution<size_t> size(0, 700);
    for (size_t at = 0; at < input.size();) {
      const size_t n = std::min(size(random), input.size() - at);
      auto part = pieces.process(std::span<const float>(input.data() + at, n));
      got.insert(got.end(), part.begin(), part.end());
      at += n;
      // At 48 kHz the ratio is 3, so fewer than 4 samples may wait between calls; the backlog must
      // not grow with the input.
      EXPECT_LT(pieces.pending_size(), pieces.ratio() + 1.0) << rate;
    }
    // The floats are compared exactly, so cutting the input may not change even the rounding.
    EXPECT_EQ(got, expected) << "rate " << rate;
  }
}

TEST(SampleFormat, ConvertsToFullScaleFloat) {
  // Samples are divided by 32768, so the minimum gives exactly -1 while 32767 gives
  // 0.999969482421875, just short of 1. The 32-bit case works alike: 2 to the 30th over 2 to the
  // 31st is 0.5.
  EXPECT_EQ(convert_i16(std::vector<int16_t>{-32768, 0, 16384, 32767}),
            (std::vector<float>{-1.0f, 0.0f, 0.5f, 0.999969482421875f}));
  EXPECT_EQ(convert_i32(std::vector<int32_t>{std::numeric_limits<int32_t>::min(), 1073741824, 0}),
            (std::vector<float>{-1.0f, 0.5f, 0.0f}));
  EXPECT_TRUE(is_supported_capture_format(SampleFormat::i16));
  EXPECT_TRUE(is_supported_capture_format(SampleFormat::f32));
  EXPECT_FALSE(is_supported_capture_format(SampleFormat::u8));
  EXPECT_EQ(sample_format_name(SampleFormat::u8), "u8");
}

TEST(AudioLevel, WritesShortestFloatAndNullForNonFinite) {
  // The text is the shortest that reads back as the same float; 0.1f widened to double would print
  // as 0.10000000149011612. Whole numbers keep ".0", and JSON has no NaN or infinity, hence null.
  const std::vector<std::pair<float, std::string>> cases{
      {0.0f, "0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {0.006f, "0.006"},
      {1e-7f, "1e-7"},
      {std::nanf(""), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(float_json(value), text) << value;
  EXPECT_EQ(audio_level_json("mic", 0.0f), R"({"source":"mic","level":0.0})");
}

}  // namespace
}  // namespace dravik
