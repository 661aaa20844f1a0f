/*
 * Checks which pixels cover_own_windows paints over, using a tiny image and text pictures of the
 * expected result. Each case gives a window stack in root coordinates, runs the function on a
 * fresh image, and compares what picture() draws. The cases cover clipping at the borders,
 * stacking order and windows wholly outside the capture area.
 */
#include "screenshot/own_windows.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

// A 10x4 image of the capture area starting at root (100, 50); each pixel's red byte is 200.
RgbaImage plain() {
  RgbaImage image{10, 4, std::vector<std::uint8_t>(10 * 4 * 4, 200)};
  return image;
}

// One row of the image per string: '#' covered, '.' untouched.
std::vector<std::string> picture(const RgbaImage& image) {
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::string row;
    // Any red value other than 200 counts as covered, so the exact paint colour is not checked
    // here.
    for (std::uint32_t x = 0; x < image.width; ++x) row += image.pixels[(y * image.width + x) * 4] == 200 ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

TEST(CoverOwnWindows, OnlyTheVisiblePartsOfOwnWindows) {
  // The offset matters: a window at root (102, 51) starts at column 2, row 1 of the image.
  const DisplayArea area{100, 50, 10, 4};
  struct Case {
    const char* what;
    // Listed from bottom to top, with the last field marking an own window. In the third case the
    // own window fills columns 2 to 7, but the later one takes columns 5 and up from row 2,
    // leaving "###" there.
    std::vector<StackedWindow> windows;
    // For the clipped window, x 98 to 102 and y 49 to 50 leave just columns 0 to 2 of row 0.
    std::vector<std::string> rows;
  } cases[] = {
      {"no own window",
       {{100, 50, 5, 2, false}},
       {"..........", "..........", "..........", ".........."}},
      {"own window, clipped to the area",
       {{98, 49, 5, 2, true}},
       {"###.......", "..........", "..........", ".........."}},
      {"a window above keeps its pixels",
       {{102, 51, 6, 3, true}, {105, 52, 10, 10, false}},
       {"..........", "..######..", "..###.....", "..###....."}},
      {"a window below is covered",
       {{105, 52, 10, 10, false}, {102, 51, 6, 3, true}},
       {"..........", "..######..", "..######..", "..######.."}},
      {"outside the area",
       {{0, 0, 50, 40, true}, {300, 300, 5, 5, true}},
       {"..........", "..........", "..........", ".........."}},
      // Beside the last row or below the image: nothing may be addressed past the buffer.
      {"right of the area, on its rows",
       {{150, 51, 5, 10, true}, {110, 50, 3, 4, true}},
       {"..........", "..........", "..........", ".........."}},
      {"below the area, in its columns",
       {{100, 54, 10, 3, true}, {102, 90, 2, 2, true}},
       {"..........", "..........", "..........", ".........."}},
      {"straddling the right and bottom edges",
       {{108, 52, 40, 40, true}},
       {"..........", "..........", "........##", "........##"}},
  };
  for (const Case& c : cases) {
    // The function paints in place, so every case needs an untouched image.
    RgbaImage image = plain();
    cover_own_windows(image, area, c.windows);
    // Comparing whole pictures also catches wrapping: column 10 of row 0 has the same buffer
    // position as column 0 of row 1.
    EXPECT_EQ(picture(image), c.rows) << c.what;
  }
}

}  // namespace
}  // namespace dravik
