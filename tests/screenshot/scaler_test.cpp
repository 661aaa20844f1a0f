/*
 * Checks the size calculation and the triangle scaler that produce the image to be encoded. Target
 * sizes are compared with a table, then generated images with known colours are scaled and
 * sampled. Flat colours show that the filter weights add up, stripes and ramps that source pixels
 * are averaged in the right place, and quadrants that the axes are not mixed up.
 */
#include "screenshot/scaler.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dravik {
namespace {

// Images whose longer side is at most 1568 keep their size, as 1366x768 does. For larger ones the
// shorter side follows in proportion: 1440 * 1568 / 3440 = 656.4 gives 656. No side drops below 1,
// even for a zero or for 100000x1, and the largest 32-bit sizes must not overflow on the way.
TEST(ScreenshotTargetSize, LongerSideBecomes1568) {
  struct Case {
    std::uint32_t w, h, tw, th;
  } cases[] = {
      {1920, 1080, 1568, 882}, {2560, 1440, 1568, 882}, {3840, 2160, 1568, 882}, {2560, 1600, 1568, 980},
      {1080, 1920, 882, 1568}, {3440, 1440, 1568, 656}, {1366, 768, 1366, 768},   {1568, 1568, 1568, 1568},
      {1569, 1000, 1568, 999}, {100000, 1, 1568, 1},    {0, 0, 1, 1},             {0, 5000, 1, 1568},
      {4294967295u, 4294967295u, 1568, 1568},
  };
  for (const Case& c : cases) {
    auto [w, h] = screenshot_target_size(c.w, c.h);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
  }
}

// Calls pixel(x, y) for each position; it must return four bytes in RGBA order, which fill one
// pixel.
RgbaImage make_image(std::uint32_t w, std::uint32_t h, auto pixel) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto rgba = pixel(x, y);
      std::copy(rgba.begin(), rgba.end(), image.pixels.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
    }
  }
  return image;
}

// Widened to int so that failures print numbers rather than characters.
std::array<int, 3> at(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(TriangleScaler, KeepsFlatColoursAndDropsAlpha) {
  // A translucent pixel keeps its colour: alpha is never blended in.
  auto image = make_image(300, 200, [](auto, auto) { return std::array<std::uint8_t, 4>{10, 200, 77, 0}; });
  // A reduction by uneven factors, an unchanged size, a single pixel, and a width that grows while
  // the height shrinks. Exact equality holds only if the weights sum to one wherever the filter is
  // clipped at a border.
  for (auto [w, h] : {std::pair{97u, 61u}, std::pair{300u, 200u}, std::pair{1u, 1u}, std::pair{600u, 3u}}) {
    RgbImage scaled = scale_triangle_to_rgb(image, w, h);
    ASSERT_EQ(scaled.pixels.size(), static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) ASSERT_EQ(at(scaled, x, y), (std::array<int, 3>{10, 200, 77})) << w << "x" << h;
    }
  }
}

TEST(TriangleScaler, ReductionAveragesEverySourcePixel) {
  // One-pixel stripes alternating black and white: a 4:1 reduction that skipped pixels would
  // alias to black or white; averaging every pixel gives mid grey.
  auto stripes = make_image(400, 40, [](std::uint32_t x, auto) {
    std::uint8_t v = x % 2 ? 255 : 0;
    return std::array<std::uint8_t, 4>{v, v, v, 255};
  });
  RgbImage scaled = scale_triangle_to_rgb(stripes, 100, 10);
  // The mean of 0 and 255 is 127.5. The outermost columns are left out, since the filter is cut
  // off there and may weigh one stripe colour more.
  for (std::uint32_t x = 1; x + 1 < 100; ++x) EXPECT_NEAR(at(scaled, x, 5)[0], 128, 2) << "x " << x;

  // A horizontal ramp stays a ramp with the same end colours when halved.
  auto ramp = make_image(256, 8, [](std::uint32_t x, auto) {
    auto v = static_cast<std::uint8_t>(x);
    return std::array<std::uint8_t, 4>{v, static_cast<std::uint8_t>(255 - v), 0, 255};
  });
  RgbImage half = scale_triangle_to_rgb(ramp, 128, 4);
  for (std::uint32_t x = 2; x + 2 < 128; ++x) {
    // Output pixel x covers source columns 2x and 2x + 1: for x = 10 these are 20 and 21, with
    // mean 20.5. Green runs the other way, so it should be near 234.5.
    EXPECT_NEAR(at(half, x, 2)[0], 2 * x + 0.5, 1.01) << "x " << x;
    EXPECT_NEAR(at(half, x, 2)[1], 255 - (2 * x + 0.5), 1.01) << "x " << x;
  }

  // Quadrants keep their colours away from the seams.
  auto quads = make_image(1920, 1080, [](std::uint32_t x, std::uint32_t y) {
    if (y < 540) return x < 960 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255};
    return x < 960 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{255, 255, 255, 255};
  });
  // The seams move to x = 960 * 1568 / 1920 = 784 and y = 441. The probes below are over 200
  // pixels from both, so their colours must be exact.
  RgbImage small = scale_triangle_to_rgb(quads, 1568, 882);
  EXPECT_EQ(at(small, 300, 200), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(small, 1200, 200), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(small, 300, 700), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(small, 1200, 700), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
}  // namespace dravik
