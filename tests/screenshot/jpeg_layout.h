/*
 * Compares a finished JPEG byte for byte with the header structure expected of screenshots.
 * check_layout gets the segments from jpeg_segments, checks the fixed headers while collecting the
 * tables, then checks the marker order, the quantisation values and the Huffman code counts. The
 * constant tables are its reference. An empty result means that everything matched, so tests can
 * compare it with "" and see the fault in the failure text.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "screenshot/jpeg_inspect.h"

namespace dravik::testing {

// Maps a position in the file's coefficient order to a row-major index: entry 2 is 8, the first
// column of the second row.
inline constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Row-major base values, before scaling; check_layout reads them through kZigzag because the file
// stores them in zigzag order.
inline constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
inline constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

inline // Checks the layout promised for screenshots; returns the first fault, or "".
std::string check_layout(const std::string& jpeg, std::uint32_t width, std::uint32_t height) {
  auto segments = jpeg_segments(jpeg);
  std::string markers;
  std::vector<std::string> tables;
  std::vector<std::string> huffman;
  for (const JpegSegment& s : segments) {
    markers += std::to_string(s.marker) + " ";
    if (s.marker == 0xDB) tables.push_back(s.body);
    if (s.marker == 0xC4) huffman.push_back(s.body);
    // The explicit length 14 keeps the zero bytes, which would otherwise end the literal.
    if (s.marker == 0xE0 && s.body != std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14)) return "JFIF header";
    if (s.marker == 0xC0) {
      // Height comes before width, each with its high byte first: 882 is 3, 0x72. The three
      // components all sample at 0x11, meaning no chroma subsampling, and the last two share
      // quantisation table 1.
      std::string expected = {8, char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF), 3,
                              1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
      if (s.body != expected) return "frame header";
    }
    // One scan holds all three components and runs over coefficients 0 to 0x3F, so a progressive
    // file does not match.
    if (s.marker == 0xDA && s.body != std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10)) return "scan header";
  }
  // SOI, APP0, two DQT, SOF0 (baseline), four DHT, SOS; nothing else (no EXIF, ICC, DRI).
  if (markers != "216 224 219 219 192 196 196 196 196 218 ") return "markers " + markers;
  // The marker comparison has already proved that there are two quantisation and four Huffman
  // segments, so the fixed indexes here and below are in range.
  for (int t = 0; t < 2; ++t) {
    const int* base = t == 0 ? kLuminance : kChrominance;
    if (tables[t].size() != 65 || tables[t][0] != t) return "quantisation table header";
    for (int k = 0; k < 64; ++k) {
      // Scales to 36 percent with rounding: 16 gives (576 + 50) / 100 = 6, and 99 gives 36. The
      // clamp keeps entries within 1 to 255, what one byte can hold without a zero divisor.
      int expected = std::clamp((base[kZigzag[k]] * 36 + 50) / 100, 1, 255);
      if (static_cast<unsigned char>(tables[t][1 + k]) != expected) return "quantisation entry " + std::to_string(k);
    }
  }
  // Each row is the table's class and number byte, then how many codes there are of each length
  // from 1 to 16. The symbols after these 17 bytes are not compared.
  const std::string counts[4] = {
      {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
      {1, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
      {0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
  };
  for (int t = 0; t < 4; ++t) {
    if (huffman[t].substr(0, 17) != counts[t]) return "Huffman table " + std::to_string(t);
  }
  // The segment list ends at the scan header, so the closing marker is looked up in the raw bytes.
  if (jpeg.substr(jpeg.size() - 2) != "\xFF\xD9") return "end of image";
  return "";
}

}  // namespace dravik::testing
