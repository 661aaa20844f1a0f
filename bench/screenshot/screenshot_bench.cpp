// Scaling a 3840x2160 frame to 1568 and encoding it, beside ImageMagick doing the same to the
// same pixels (the reference; it also reads the raw file and starts a process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "screenshot/base64.h"
#include "screenshot/jpeg_encoder.h"
#include "screenshot/scaler.h"

namespace {

// Something like a desktop: gradients, flat panels and small high-contrast "text" specks.
const dravik::RgbaImage& frame() {
  // Built on the first call and then shared, so the 33 MB frame is painted once and every
  // benchmark scales the same pixels.
  static const dravik::RgbaImage image = [] {
    dravik::RgbaImage out{3840, 2160, std::vector<std::uint8_t>(3840ull * 2160 * 4)};
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < out.height; ++y) {
      for (std::uint32_t x = 0; x < out.width; ++x) {
        // Rows are stored one after another, four bytes to a pixel: x = 2, y = 1 starts at (3840 +
        // 2) * 4 = 15368.
        std::uint8_t* p = out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
        // A checkerboard of 640x540 tiles, six across and four down.
        bool panel = (x / 640 + y / 540) % 2 == 0;
        // Multiplying before dividing keeps the ramp in integers: x = 1920 gives 127, and the last
        // column gives 254.
        p[0] = panel ? 240 : static_cast<std::uint8_t>(x * 255 / out.width);
        p[1] = panel ? 240 : static_cast<std::uint8_t>(y * 255 / out.height);
        p[2] = panel ? 245 : 128;
        // About one panel pixel in nine turns dark. The fixed seed puts the specks in the same
        // places on every run.
        if (panel && random() % 9 == 0) p[0] = p[1] = p[2] = 20;
        p[3] = 255;
      }
    }
    return out;
  }();
  return image;
}

void BM_ScaleEncodeBase64_3840x2160(benchmark::State& state) {
  const auto& image = frame();
  auto [width, height] = dravik::screenshot_target_size(image.width, image.height);
  std::size_t bytes = 0;
  for (auto _ : state) {
    dravik::RgbImage scaled = dravik::scale_triangle_to_rgb(image, width, height);
    auto jpeg = dravik::encode_jpeg(scaled);
    std::string text = dravik::base64_encode(jpeg.value());
    // The counter reports the JPEG's binary size, not the longer base64 text.
    bytes = jpeg.value().size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScaleEncodeBase64_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaleOnly_3840x2160(benchmark::State& state) {
  const auto& image = frame();
  // 1568 wide at the frame's proportions: 2160 * 1568 / 3840 = 882.
  for (auto _ : state) benchmark::DoNotOptimize(dravik::scale_triangle_to_rgb(image, 1568, 882));
}
BENCHMARK(BM_ScaleOnly_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickReference_3840x2160(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("dravik-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string raw = (dir / "frame.rgba").string(), out = (dir / "out.jpg").string();
  {
    const auto& image = frame();
    // Raw pixels carry no header, so the command has to state size and depth itself; 3840 * 2160 *
    // 4 bytes match what it declares.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  }
  // Fixed text built from our own temp paths; no outside input reaches the shell.
  std::string command = "convert -size 3840x2160 -depth 8 rgba:" + raw +
                        " -filter Triangle -resize 1568x1568 -quality 82 -sampling-factor 4:4:4 " + out;
  // The 1568x1568 in the command is a bounding box: ImageMagick keeps the proportions and produces
  // 1568x882.
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
  }
  // Reached after a failure too, since the loop is left with break.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImageMagickReference_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
