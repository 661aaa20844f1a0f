#pragma once

#include <string>

#include "core/result.h"
#include "screenshot/image.h"

namespace dravik {

inline constexpr int kScreenshotJpegQuality = 82;

// A baseline JFIF file (aspect 1:1, no density unit) with Y, Cb and Cr at full resolution, the
// standard quantisation tables scaled for `quality` and the standard Huffman tables; no other
// segments. Uses the libjpeg API, which reads none of TurboJPEG's environment variables.
// Error: the encoder's message. Any thread.
Result<std::string> encode_jpeg(const RgbImage& image, int quality = kScreenshotJpegQuality);

}  // namespace dravik
