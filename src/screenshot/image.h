#pragma once

#include <cstdint>
#include <vector>

namespace dravik {

// 8-bit RGBA pixels, rows top to bottom, 4 bytes per pixel, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// 8-bit RGB pixels, rows top to bottom, 3 bytes per pixel.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace dravik
