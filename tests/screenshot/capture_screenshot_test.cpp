/*
 * Drives capture_screenshot with a fake ScreenSource, so display choice, scaling and error texts
 * are checked without a real screen. Each test scripts the displays, makes the call, then decodes
 * the returned base64 JPEG or compares the error message. The fake also records which display
 * indexes were captured, which shows the choice directly.
 */
#include "screenshot/capture_screenshot.h"

#include <gtest/gtest.h>

#include "screenshot/jpeg_inspect.h"

namespace dravik {
namespace {

// A scripted display list: each display is one flat colour.
class ScriptedScreens final : public ScreenSource {
 public:
  struct Display {
    std::uint32_t width, height;
    Result<bool> primary;
    std::uint8_t red;
    // Subtracted from the full byte count in capture(), so it must not exceed width * height * 4
    // or the unsigned size wraps.
    std::size_t short_by = 0;  // bytes missing from the capture
  };
  std::optional<std::string> list_error;
  std::optional<std::string> capture_error;
  std::vector<Display> displays;
  std::vector<std::size_t> captured;

  Result<std::vector<DisplayArea>> list_displays() override {
    if (list_error) return Error(*list_error);
    std::vector<DisplayArea> areas;
    for (const Display& d : displays) areas.push_back({0, 0, d.width, d.height});
    return areas;
  }
  Result<bool> is_primary(std::size_t index) override { return displays[index].primary; }
  Result<RgbaImage> capture(std::size_t index) override {
    // Recorded before the scripted error is returned, so a failed attempt counts as a capture too.
    captured.push_back(index);
    if (capture_error) return Error(*capture_error);
    const Display& d = displays[index];
    RgbaImage image{d.width, d.height, {}};
    image.pixels.assign(static_cast<std::size_t>(d.width) * d.height * 4 - d.short_by, 0);
    // The bound skips a last pixel that short_by has cut into; its remaining bytes stay 0.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      image.pixels[i] = d.red, image.pixels[i + 1] = 100, image.pixels[i + 2] = 50, image.pixels[i + 3] = 7;
    }
    return image;
  }
};

RgbImage decode(const std::string& base64) { return testing::decode_jpeg(testing::base64_decode(base64)); }

TEST(CaptureScreenshot, ChoosesThePrimaryDisplay) {
  ScriptedScreens screens;
  // Two displays claim to be primary and the first of them, index 1, must win over both index 0
  // and index 2.
  screens.displays = {{640, 480, false, 10}, {1920, 1080, true, 240}, {800, 600, true, 90}};
  auto shot = capture_screenshot(screens);
  ASSERT_TRUE(shot) << shot.error().message();
  EXPECT_EQ(shot.value().size() % 4, 0u);
  EXPECT_EQ(screens.captured, std::vector<std::size_t>{1});
  RgbImage image = decode(shot.value());
  // 1920 shrinks to 1568, and 1080 * 1568 / 1920 = 882.
  EXPECT_EQ(image.width, 1568u);
  EXPECT_EQ(image.height, 882u);
  EXPECT_NEAR(image.pixels[0], 240, 4);

  ScriptedScreens failing;
  // When the primary query fails for every display, the screenshot still succeeds and uses display
  // 0.
  failing.displays = {{300, 200, Error("query failed"), 10}, {400, 300, Error("query failed"), 20}};
  ASSERT_TRUE(capture_screenshot(failing));
  EXPECT_EQ(failing.captured, std::vector<std::size_t>{0});

  ScriptedScreens small;
  // No display is primary, so index 0 is used; a side of exactly 1568 is left unscaled.
  small.displays = {{1568, 1568, false, 33}};
  auto unscaled = capture_screenshot(small);
  ASSERT_TRUE(unscaled);
  RgbImage same = decode(unscaled.value());
  EXPECT_EQ(same.width, 1568u);
  EXPECT_EQ(same.height, 1568u);
}

TEST(CaptureScreenshot, FailureTexts) {
  struct Case {
    const char* what;
    ScriptedScreens screens;
    std::string error;
  };
  std::vector<Case> cases(6);
  // Assigning a whole Case resets its screens, so the scripted errors and displays have to be set
  // after this step.
  cases[0] = {"list fails", {}, "Could not list displays: no X server"};
  cases[0].screens.list_error = "no X server";
  cases[1] = {"no display", {}, "No display found."};
  cases[2] = {"capture fails", {}, "Could not take the screenshot: refused"};
  cases[2].screens.displays = {{100, 100, true, 1}};
  cases[2].screens.capture_error = "refused";
  cases[3] = {"short before scaling", {}, "Screenshot data was incomplete."};
  // The last value drops 4 bytes, one whole pixel, from an image wide enough to need scaling.
  cases[3].screens.displays = {{2000, 1000, true, 1, 4}};
  cases[4] = {"short without scaling", {}, "Screenshot data was incomplete."};
  // 100 * 100 * 4 - 1 = 39999 bytes, in an image that needs no scaling.
  cases[4].screens.displays = {{100, 100, true, 1, 1}};
  cases[5] = {"empty capture", {}, "Screenshot data was incomplete."};
  cases[5].screens.displays = {{0, 0, true, 1}};
  for (Case& c : cases) {
    auto shot = capture_screenshot(c.screens);
    ASSERT_FALSE(shot) << c.what;
    EXPECT_EQ(shot.error().message(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace dravik
