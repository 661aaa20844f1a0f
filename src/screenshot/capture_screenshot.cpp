/*
 * Takes one picture from a ScreenSource and carries it through scaling, JPEG encoding and Base64
 * to a single string. The source is asked for its displays first, because the later calls refer to
 * them by index. A failing list, capture or encode returns at once with a prefix naming the stage.
 */
#include "screenshot/capture_screenshot.h"

#include "screenshot/base64.h"
#include "screenshot/jpeg_encoder.h"
#include "screenshot/scaler.h"

namespace dravik {
namespace {

// A 1920 x 1080 image needs 2073600 * 4 = 8294400 bytes; a longer buffer passes as well.
bool holds(const RgbaImage& image, std::uint64_t width, std::uint64_t height) {
  // Both sides are 32-bit, so the product fits in 64 bits after the first multiplication only
  // when checked: W * H * 4 can pass 2^64 for absurd sizes.
  std::uint64_t pixels = width * height;
  if (height != 0 && pixels / height != width) return false;
  // Tested by division before multiplying, so pixels * 4 cannot wrap to a small number that a
  // short buffer would satisfy.
  if (pixels > UINT64_MAX / 4) return false;
  return image.pixels.size() >= pixels * 4;
}

}  // namespace

Result<std::string> capture_screenshot(ScreenSource& source) {
  auto displays = source.list_displays();
  if (!displays) return Error("Could not list displays: " + displays.error().message());
  if (displays.value().empty()) return Error("No display found.");
  // The first display stands in when none reports itself primary. A failed is_primary query counts
  // as a no and the search goes on.
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < displays.value().size(); ++i) {
    auto primary = source.is_primary(i);
    if (primary.ok() && primary.value()) {
      chosen = i;
      break;
    }
  }
  auto captured = source.capture(chosen);
  if (!captured) return Error("Could not take the screenshot: " + captured.error().message());
  RgbaImage image = captured.release_value();

  // A side of 0 comes back as 1, so an empty capture differs from its target size and is turned
  // away in the scaling branch.
  auto [width, height] = screenshot_target_size(image.width, image.height);
  RgbImage rgb;
  if (width != image.width || height != image.height) {
    // An empty capture has nothing to scale from.
    if (image.width == 0 || image.height == 0 || !holds(image, image.width, image.height)) {
      return Error("Screenshot data was incomplete.");
    }
    rgb = scale_triangle_to_rgb(image, width, height);
  } else {
    if (!holds(image, width, height)) return Error("Screenshot data was incomplete.");
    image.width = width;
    image.height = height;
    rgb = drop_alpha(image);
  }
  auto jpeg = encode_jpeg(rgb);
  if (!jpeg) return Error("Could not encode screenshot: " + jpeg.error().message());
  return base64_encode(jpeg.value());
}

Result<std::string> capture_screenshot() {
  auto source = open_x11_screen_source();
  if (!source) return Error("Could not list displays: " + source.error().message());
  return capture_screenshot(*source.value());
}

}  // namespace dravik
