/*
 * Works out the size a screenshot is reduced to and resamples the pixels to it. make_taps
 * computes, for one axis, which source samples feed each output and with what weight;
 * scale_triangle_to_rgb builds one such table per axis and applies them row by row, first
 * vertically and then horizontally. drop_alpha serves pictures that already fit. Neither pixel
 * function checks the buffer length, so the caller must have done so.
 */
#include "screenshot/scaler.h"

#include <algorithm>
#include <cmath>

namespace dravik {
namespace {

// The taps of one output sample along one axis.
struct Taps {
  // The vectors run in parallel by output index, except weights, where output i has count[i]
  // entries from start[i] on.
  std::vector<std::uint32_t> first;  // first source index per output
  std::vector<std::uint32_t> count;
  std::vector<float> weights;        // `count[i]` weights per output, packed
  std::vector<std::size_t> start;    // offset of output i's weights
};

// Shrinking 4 samples to 2 gives ratio 2 and radius 2. Output 0 has its centre at 1 and takes
// samples 0 to 2 with raw weights 0.75, 0.75 and 0.25; divided by their sum 1.75 they become about
// 0.43, 0.43 and 0.14. Neither length may be 0.
Taps make_taps(std::uint32_t source_length, std::uint32_t target_length) {
  Taps taps;
  double ratio = static_cast<double>(source_length) / target_length;
  // Not below 1: when enlarging, the triangle keeps a radius of one source sample and interpolates
  // between neighbours.
  double scale = std::max(ratio, 1.0);
  double support = scale;  // the triangle's radius is one sample
  for (std::uint32_t out = 0; out < target_length; ++out) {
    double center = (out + 0.5) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(center - support));
    auto right = static_cast<std::int64_t>(std::ceil(center + support));
    left = std::clamp<std::int64_t>(left, 0, source_length - 1);
    // Keeps at least one sample per output. left is at most source_length - 1, so the lower bound
    // cannot pass the upper one.
    right = std::clamp<std::int64_t>(right, left + 1, source_length);
    taps.first.push_back(static_cast<std::uint32_t>(left));
    taps.start.push_back(taps.weights.size());
    double sum = 0;
    std::size_t begin = taps.weights.size();
    for (std::int64_t i = left; i < right; ++i) {
      double w = std::max(0.0, 1.0 - std::abs((i + 0.5 - center) / scale));
      taps.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Trim zero weights at both ends, so the inner loops do no useless work.
    std::size_t end = taps.weights.size();
    while (end - begin > 1 && taps.weights[end - 1] == 0) --end;
    std::size_t lead = 0;
    while (end - begin - lead > 1 && taps.weights[begin + lead] == 0) ++lead;
    // The tail goes first, since erasing the head would shift the position that end refers to. The
    // recorded start stays right because the remaining weights move down to begin.
    taps.weights.erase(taps.weights.begin() + end, taps.weights.end());
    taps.weights.erase(taps.weights.begin() + begin, taps.weights.begin() + begin + lead);
    taps.first.back() += static_cast<std::uint32_t>(lead);
    taps.count.push_back(static_cast<std::uint32_t>(end - begin - lead));
    if (sum <= 0) {
      taps.weights[begin] = 1;  // cannot happen for a sane size; keep the sample finite
    } else {
      for (std::size_t k = begin; k < taps.weights.size(); ++k) taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
    }
  }
  return taps;
}

// Clamped before the cast, as converting a float outside the byte's range is undefined.
std::uint8_t to_byte(float value) {
  value = std::round(value);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> screenshot_target_size(std::uint32_t width, std::uint32_t height) {
  std::uint32_t longer = std::max(width, height);
  auto fit = [](double value) -> std::uint32_t {
    double rounded = std::round(value);  // halves away from zero
    rounded = std::clamp(rounded, 0.0, 4294967295.0);
    // A 10000 x 2 strip has factor 0.1568; its height of 0.31 rounds to 0 and is raised to 1.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rounded));
  };
  if (longer > kScreenshotMaxSide) {
    // 3840 x 2160 gives 1568 / 3840, about 0.408, and so 1568 x 882.
    double f = static_cast<double>(kScreenshotMaxSide) / longer;
    return {fit(width * f), fit(height * f)};
  }
  return {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
}

RgbImage scale_triangle_to_rgb(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  Taps columns = make_taps(source.width, width);
  Taps rows = make_taps(source.height, height);
  const std::size_t source_row = static_cast<std::size_t>(source.width) * 4;
  // Holds one source-wide row with four channels per pixel; alpha is summed along with the rest
  // but not read by the horizontal pass.
  std::vector<float> line(source_row);
  RgbImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Vertical pass into one full-width line of floats, then the horizontal pass from it.
    std::fill(line.begin(), line.end(), 0.0f);
    const float* wy = &rows.weights[rows.start[y]];
    for (std::uint32_t k = 0; k < rows.count[y]; ++k) {
      const std::uint8_t* src = source.pixels.data() + (rows.first[y] + k) * source_row;
      const float w = wy[k];
      float* dst = line.data();
      for (std::size_t i = 0; i < source_row; ++i) dst[i] += w * static_cast<float>(src[i]);
    }
    std::uint8_t* row_out = out.pixels.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* wx = &columns.weights[columns.start[x]];
      const float* src = line.data() + static_cast<std::size_t>(columns.first[x]) * 4;
      float r = 0, g = 0, b = 0;
      for (std::uint32_t k = 0; k < columns.count[x]; ++k, src += 4) {
        r += wx[k] * src[0];
        g += wx[k] * src[1];
        b += wx[k] * src[2];
      }
      row_out[x * 3] = to_byte(r);
      row_out[x * 3 + 1] = to_byte(g);
      row_out[x * 3 + 2] = to_byte(b);
    }
  }
  return out;
}

RgbImage drop_alpha(const RgbaImage& source) {
  std::size_t count = static_cast<std::size_t>(source.width) * source.height;
  RgbImage out{source.width, source.height, std::vector<std::uint8_t>(count * 3)};
  for (std::size_t i = 0; i < count; ++i) {
    out.pixels[i * 3] = source.pixels[i * 4];
    out.pixels[i * 3 + 1] = source.pixels[i * 4 + 1];
    out.pixels[i * 3 + 2] = source.pixels[i * 4 + 2];
  }
  return out;
}

}  // namespace dravik
