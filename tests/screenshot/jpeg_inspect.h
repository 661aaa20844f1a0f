/*
 * Takes screenshot output apart for the tests: base64 text to bytes, JPEG bytes to header
 * segments, and JPEG bytes to RGB pixels. Callers usually run base64_decode first and hand its
 * result to decode_jpeg or jpeg_segments. The segment walk is done by hand, so it shows the
 * markers as stored, while pixel decoding is left to libjpeg.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "screenshot/image.h"

namespace dravik::testing {

// The marker segments of a JPEG file up to the start of scan, in order, with their bodies.
struct JpegSegment {
  // The byte after 0xFF, so start of image is 0xD8.
  int marker = 0;
  std::string body;
};

// Returns an empty list when the data does not begin with FF D8, and otherwise stops at the first
// position that is not a marker.
inline std::vector<JpegSegment> jpeg_segments(const std::string& jpeg) {
  std::vector<JpegSegment> segments;
  if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8) {
    return segments;
  }
  segments.push_back({0xD8, ""});
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
    int marker = static_cast<unsigned char>(jpeg[pos + 1]);
    // Big-endian, and it counts its own two bytes but not the marker. A stored length of 16 means
    // a 14-byte body and a step of 18.
    std::size_t length = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) | static_cast<unsigned char>(jpeg[pos + 3]);
    segments.push_back({marker, jpeg.substr(pos + 4, length - 2)});
    // Entropy-coded data follows the scan header and has no length field, so the walk cannot go
    // on.
    if (marker == 0xDA) break;
    pos += 2 + length;
  }
  return segments;
}

// Decodes with libjpeg; an empty image when the data is not a JPEG.
inline RgbImage decode_jpeg(const std::string& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // Set before the decompressor is created, since libjpeg reports errors through it from then on.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Has to come after jpeg_read_header, which fills in the default, and before decompression
  // starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  RgbImage image{info.output_width, info.output_height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(info.output_width) * info.output_height * 3)};
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline itself, so the target row is worked out anew on each pass.
    JSAMPROW row = image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

inline std::string base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = value(c);
    // Padding ends the decoding, as does any other character outside the alphabet.
    if (v < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // "Zg==" gives 25 and 32, so bits is 1632 with count 12; 1632 >> 4 = 102, which is 'f'. The 4
    // bits left over are dropped.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace dravik::testing
