/*
 * Runs the whole screenshot path against a live X server: windows with known colours are put on
 * screen, captured, decoded and probed. PatternWindow fills the screen with four quadrants and
 * must stay alive during the capture, because its connection owns the window. The second test
 * stacks two solid windows on top, one carrying this process's id, to see that only the own window
 * is painted over. Without DISPLAY the tests are skipped, or fail when services are required.
 */
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "screenshot/capture_screenshot.h"
#include "screenshot/jpeg_inspect.h"
#include "screenshot/jpeg_layout.h"

namespace dravik {
namespace {

// Only the exact value "1" turns a missing X server from a skip into a failure.
bool services_required() {
  const char* value = std::getenv("DRAVIK_REQUIRE_SERVICES");
  return value && std::string(value) == "1";
}

struct Colour {
  std::uint8_t r, g, b;
};
// In the order top left, top right, bottom left, bottom right, which the index calculation in
// PatternWindow relies on.
constexpr Colour kQuadrants[4] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 210}, {250, 250, 250}};

// Covers the whole screen with an override-redirect window showing four coloured quadrants.
class PatternWindow {
 public:
  PatternWindow() {
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the destructor can still
    // disconnect it. The sizes stay 0, and callers have to check ok() first.
    if (xcb_connection_has_error(m_connection)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_width = screen->width_in_pixels;
    m_height = screen->height_in_pixels;
    m_window = xcb_generate_id(m_connection);
    // Override-redirect keeps a window manager from moving, resizing or framing the window.
    std::uint32_t values[] = {1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, m_width, m_height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    // Mapped before drawing, because the server need not keep what is drawn into an unmapped
    // window.
    xcb_map_window(m_connection, m_window);
    xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, m_window, 0, nullptr);
    // Sending strips keeps each request within the X11 core limit of about 256 KB: 1920 * 4 * 16 =
    // 122880 bytes, whereas the full screen would take over 8 MB.
    const std::uint32_t strip = 16;
    std::vector<std::uint8_t> row_bytes(static_cast<std::size_t>(m_width) * 4 * strip);
    for (std::uint32_t y0 = 0; y0 < m_height; y0 += strip) {
      // The last strip may be shorter: 1080 rows make 67 full strips and one of 8.
      std::uint32_t rows = std::min(strip, m_height - y0);
      for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < m_width; ++x) {
          // The lower half adds 2 and the right half adds 1, so the bottom right pixel uses entry
          // 3.
          const Colour& c = kQuadrants[(y0 + y < m_height / 2 ? 0 : 2) + (x < m_width / 2 ? 0 : 1)];
          std::uint8_t* p = row_bytes.data() + (static_cast<std::size_t>(y) * m_width + x) * 4;
          // Blue first and an unused fourth byte, the usual memory layout of a 32-bit X11 pixel on
          // a little-endian server.
          p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0;
        }
      }
      xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, gc, static_cast<std::uint16_t>(m_width),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y0), 0, screen->root_depth,
                    static_cast<std::uint32_t>(m_width * 4 * rows), row_bytes.data());
    }
    // Waiting for any reply flushes the queue and proves that the server has handled all earlier
    // requests on this connection. The reply is allocated by xcb and has to be freed.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  }
  // Closing the connection also makes the server destroy the window.
  ~PatternWindow() { xcb_disconnect(m_connection); }
  bool ok() const { return !xcb_connection_has_error(m_connection); }
  std::uint32_t width() const { return m_width; }
  std::uint32_t height() const { return m_height; }

 private:
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_window = 0;
  std::uint32_t m_width = 0, m_height = 0;
};

TEST(X11Capture, ScreenshotOfAKnownPattern) {
  if (!std::getenv("DISPLAY")) {
    if (services_required()) FAIL() << "no X server (DISPLAY is not set)";
    GTEST_SKIP() << "no X server";
  }
  PatternWindow window;
  ASSERT_TRUE(window.ok());
  // The output size and the probe positions below hold only for a 1920x1080 screen.
  ASSERT_EQ(window.width(), 1920u);
  ASSERT_EQ(window.height(), 1080u);
  // The window is drawn before the map is processed by some servers: retry briefly.
  RgbImage image;
  std::string jpeg;
  // At most 20 tries with 50 ms pauses, about a second in all. If the pattern never shows up, the
  // loop just ends and the probes below report the wrong colours.
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto shot = capture_screenshot();
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_EQ(shot.value().size() % 4, 0u);
    jpeg = testing::base64_decode(shot.value());
    image = testing::decode_jpeg(jpeg);
    if (image.pixels.size() > 3 && std::abs(image.pixels[0] - kQuadrants[0].r) < 8) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(image.width, 1568u);
  ASSERT_EQ(image.height, 882u);
  EXPECT_EQ(testing::check_layout(jpeg, 1568, 882), "");
  // The fixed row width of 1568 is valid because the decoded size has been asserted above.
  auto pixel = [&](std::uint32_t x, std::uint32_t y) { return image.pixels.data() + (y * 1568 + x) * 3; };
  // One point well inside each quadrant; in the scaled image the seams lie at x = 784 and y = 441.
  struct Probe {
    std::uint32_t x, y;
    Colour colour;
  } probes[] = {{200, 200, kQuadrants[0]}, {1300, 200, kQuadrants[1]}, {200, 700, kQuadrants[2]}, {1300, 700, kQuadrants[3]}};
  for (const Probe& p : probes) {
    const std::uint8_t* got = pixel(p.x, p.y);
    EXPECT_NEAR(got[0], p.colour.r, 6) << p.x << "," << p.y;
    EXPECT_NEAR(got[1], p.colour.g, 6) << p.x << "," << p.y;
    EXPECT_NEAR(got[2], p.colour.b, 6) << p.x << "," << p.y;
  }
}

// A plain window of one colour; `own` marks it with this process's id, as GTK marks ours.
void add_solid_window(xcb_connection_t* connection, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h,
                      std::uint32_t rgb, bool own) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_window_t window = xcb_generate_id(connection);
  // The values must follow the order of the mask bits: background pixel first, then
  // override-redirect.
  std::uint32_t values[] = {rgb, 1};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, w, h, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  if (own) {
    const char name[] = "_NET_WM_PID";
    // The length leaves out the terminating zero, and the 0 before it asks the server to create
    // the atom if it does not exist yet.
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    auto pid = static_cast<std::uint32_t>(::getpid());
    // Stored as one 32-bit CARDINAL, and set before the window is mapped so that it never appears
    // on screen without its owner's id.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(atom);
  }
  xcb_map_window(connection, window);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

TEST(X11Capture, OwnWindowsArePaintedOverWithoutHidingThem) {
  if (!std::getenv("DISPLAY")) {
    if (services_required()) FAIL() << "no X server (DISPLAY is not set)";
    GTEST_SKIP() << "no X server";
  }
  PatternWindow window;
  ASSERT_TRUE(window.ok());
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  // The order of these two calls sets the stacking, as a new window goes on top of its siblings.
  // They overlap at x 600 to 719 and y 330 to 419.
  add_solid_window(connection, 240, 120, 480, 300, 0xFF00FF, true);    // ours: magenta
  add_solid_window(connection, 600, 330, 240, 200, 0x00FFFF, false);   // another program's, above it
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto shot = capture_screenshot();
  // Closed before the assertions, because a failing ASSERT returns at once and would leave both
  // windows on the screen.
  xcb_disconnect(connection);
  ASSERT_TRUE(shot) << shot.error().message();
  RgbImage image = testing::decode_jpeg(testing::base64_decode(shot.value()));
  ASSERT_EQ(image.width, 1568u);
  // Root pixels scale by 1568 / 1920.
  auto pixel = [&](int root_x, int root_y) {
    // Multiplying before dividing keeps the integer precision: root (400, 200) becomes (326, 163).
    std::size_t x = root_x * 1568 / 1920, y = root_y * 882 / 1080;
    const std::uint8_t* p = image.pixels.data() + (y * 1568 + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Allows 8 per channel for the losses of scaling and JPEG coding.
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(got[c] - want[c]) > 8) return false;
    }
    return true;
  };
  // This point is inside the magenta window and clear of the cyan one, so the dark grey can only
  // come from the painting over.
  EXPECT_TRUE(near(pixel(400, 200), {48, 48, 48})) << "our window must be painted over";
  EXPECT_TRUE(near(pixel(700, 450), {0, 255, 255})) << "a window above ours keeps its pixels";
  // The last two probes lie outside both solid windows, where the pattern has to be unchanged.
  EXPECT_TRUE(near(pixel(1400, 200), {kQuadrants[1].r, kQuadrants[1].g, kQuadrants[1].b}));
  EXPECT_TRUE(near(pixel(100, 100), {kQuadrants[0].r, kQuadrants[0].g, kQuadrants[0].b}));
}

}  // namespace
}  // namespace dravik
