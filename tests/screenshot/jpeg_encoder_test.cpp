/*
 * Checks the JPEG encoder and the base64 encoder by reading their output back with independent
 * helpers. A synthetic four-colour image goes through encode_jpeg, then check_layout examines the
 * file structure and decode_jpeg recovers the pixels. Refused sizes and the influence of
 * environment variables are covered as well.
 */
#include "screenshot/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "screenshot/base64.h"
#include "screenshot/jpeg_inspect.h"
#include "screenshot/jpeg_layout.h"

namespace dravik {
namespace {

using testing::check_layout;
using testing::decode_jpeg;

// Gives each quadrant its own colour: top left (230, 40, 200), top right (230, 180, 60), bottom
// left (20, 40, 60), bottom right (20, 180, 200). A swapped channel or a flipped axis therefore
// changes the probed values.
RgbImage pattern(std::uint32_t w, std::uint32_t h) {
  RgbImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      bool left = x < w / 2, top = y < h / 2;
      p[0] = top ? 230 : 20;
      p[1] = left ? 40 : 180;
      p[2] = (top == left) ? 200 : 60;
    }
  }
  return image;
}

TEST(JpegEncoder, BaselineLayoutAndColours) {
  // Neither side is a multiple of 8, so the right and bottom blocks are only partly filled; the
  // decoded size must still be exact.
  RgbImage image = pattern(203, 117);
  auto jpeg = encode_jpeg(image);
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  EXPECT_EQ(check_layout(jpeg.value(), 203, 117), "");
  RgbImage decoded = decode_jpeg(jpeg.value());
  ASSERT_EQ(decoded.width, 203u);
  ASSERT_EQ(decoded.height, 117u);
  // Away from the edges the colours come back within JPEG's error; with 4:4:4 no chroma bleeds.
  for (auto [x, y] : {std::pair{20u, 20u}, std::pair{180u, 20u}, std::pair{20u, 100u}, std::pair{180u, 100u}}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(decoded.pixels[(y * 203 + x) * 3 + c], image.pixels[(y * 203 + x) * 3 + c], 6) << x << "," << y;
    }
  }
}

TEST(JpegEncoder, IgnoresTurboJpegEnvironment) {
  RgbImage image = pattern(64, 48);
  auto plain = encode_jpeg(image);
  ASSERT_TRUE(plain);
  for (const char* name : {"TJ_OPTIMIZE", "TJ_ARITHMETIC", "TJ_RESTART", "TJ_PROGRESSIVE", "TJ_LOSSLESS"}) {
    ::setenv(name, "1", 1);
  }
  ::setenv("TJ_RESTART", "1B", 1);
  auto with_environment = encode_jpeg(image);
  // Cleared before the assertions, because a failing ASSERT leaves the function and the variables
  // would reach later tests in this process.
  for (const char* name : {"TJ_OPTIMIZE", "TJ_ARITHMETIC", "TJ_RESTART", "TJ_PROGRESSIVE", "TJ_LOSSLESS"}) {
    ::unsetenv(name);
  }
  ASSERT_TRUE(with_environment);
  EXPECT_EQ(with_environment.value(), plain.value());
  EXPECT_EQ(check_layout(with_environment.value(), 64, 48), "");
}

TEST(JpegEncoder, RefusesImpossibleImages) {
  EXPECT_FALSE(encode_jpeg(RgbImage{0, 10, {}}));
  // The buffer has the full 210000 bytes, so only the width is at fault: a JPEG frame header
  // stores it in 16 bits, at most 65535.
  EXPECT_FALSE(encode_jpeg(RgbImage{70000, 1, std::vector<std::uint8_t>(70000 * 3)}));
  // A 10x10 RGB image needs 300 bytes, not 10.
  EXPECT_FALSE(encode_jpeg(RgbImage{10, 10, std::vector<std::uint8_t>(10)}));
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xD8\xFF\xFB\xEF", 5), "/9j/++8="},
  };
  // The inputs cover both padding lengths and none; the binary one also yields '/' and '+', the
  // digits for 63 and 62.
  for (const Case& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
  std::string all;
  // 256 bytes leave one over after groups of three, so the round trip also passes through "=="
  // padding.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(testing::base64_decode(base64_encode(all)), all);
}

}  // namespace
}  // namespace dravik
