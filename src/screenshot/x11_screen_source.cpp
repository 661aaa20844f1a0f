/*
 * Captures displays from an X server over one xcb connection. open_x11_screen_source connects,
 * finds the screen and hands both to an X11ScreenSource. list_displays has to run before
 * is_primary or capture, because it fills the rectangles and primary flags that those look up by
 * index. capture fetches the pixels of the clipped rectangle, has convert unpack them to RGBA, and
 * paints over this program's windows before returning the image.
 */
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "screenshot/own_windows.h"
#include "screenshot/screen_source.h"

namespace dravik {
namespace {

struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection to the X server failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks a needed extension";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory talking to the X server";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request to the X server was too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the DISPLAY setting could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    default: return "could not connect to the X server";
  }
}

// Counts the zero bits below the mask: 0x00FF0000 gives 16. A zero mask ends the loop at once and
// gives 0.
int mask_shift(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

class X11ScreenSource final : public ScreenSource {
 public:
  X11ScreenSource(xcb_connection_t* connection, xcb_screen_t* screen)
      : m_connection(connection), m_screen(screen) {}

  Result<std::vector<DisplayArea>> list_displays() override {
    // The flags are rebuilt together with the areas, one per display in the same order, so an
    // index means the same display in both.
    m_primary.clear();
    std::vector<DisplayArea> areas;
    auto* extension = xcb_get_extension_data(m_connection.get(), &xcb_randr_id);
    if (extension && extension->present) {
      // The 1 asks for active monitors only. A failed reply is not an error yet; it leads to the
      // fallback below.
      Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
          m_connection.get(), xcb_randr_get_monitors(m_connection.get(), m_screen->root, 1), nullptr));
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
          areas.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
          m_primary.push_back(it.data->primary != 0);
        }
      }
    }
    // No RandR, a failed reply and an empty monitor list all lead here. A dead connection is
    // reported, as the screen size kept in the setup data would otherwise pass for a live display.
    if (areas.empty()) {
      if (xcb_connection_has_error(m_connection.get())) return Error("the connection to the X server was lost");
      areas.push_back({0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels});
      m_primary.push_back(true);
    }
    m_areas = areas;
    return areas;
  }

  Result<bool> is_primary(std::size_t index) override {
    if (index >= m_primary.size()) return Error("no such display");
    return static_cast<bool>(m_primary[index]);
  }

  Result<RgbaImage> capture(std::size_t index) override {
    if (index >= m_areas.size()) return Error("no such display");
    const DisplayArea& area = m_areas[index];
    // Clip to the root window: get_image fails on any part outside it.
    std::int32_t x0 = std::max<std::int32_t>(area.x, 0), y0 = std::max<std::int32_t>(area.y, 0);
    // A display at x -100 and 1920 wide is cut to 0 up to 1820, so the image is 1820 wide.
    std::int32_t x1 = std::min<std::int32_t>(area.x + static_cast<std::int32_t>(area.width), m_screen->width_in_pixels);
    std::int32_t y1 = std::min<std::int32_t>(area.y + static_cast<std::int32_t>(area.height), m_screen->height_in_pixels);
    if (x1 <= x0 || y1 <= y0) return Error("the display lies outside the screen");
    auto width = static_cast<std::uint16_t>(x1 - x0), height = static_cast<std::uint16_t>(y1 - y0);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_connection.get(),
        xcb_get_image(m_connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, static_cast<std::int16_t>(x0),
                      static_cast<std::int16_t>(y0), width, height, ~0u),
        &error));
    // A null reply with an error set is a refusal by the server; without one the connection is
    // gone. The error is the caller's to free, after its code has been read.
    if (!reply) {
      std::string text = error ? "the X server refused the image request (error " +
                                     std::to_string(error->error_code) + ")"
                               : "the connection to the X server was lost";
      std::free(error);
      return Error(text);
    }
    RgbaImage image = TRY(convert(*reply, width, height));
    // This program's own windows are painted over rather than hidden: hiding them would make
    // them blink on the user's screen for every capture.
    cover_own_windows(image, {x0, y0, width, height}, stacked_windows(m_connection.get(), m_screen->root));
    return image;
  }

 private:
  Result<RgbaImage> convert(xcb_get_image_reply_t& reply, std::uint32_t width, std::uint32_t height) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection.get());
    int bits_per_pixel = 0, pad = 32;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
      // A depth the server does not list leaves bits_per_pixel at 0, and the test below then
      // rejects it.
      if (it.data->depth == reply.depth) bits_per_pixel = it.data->bits_per_pixel, pad = it.data->scanline_pad;
    }
    const xcb_visualtype_t* visual = find_visual(reply.visual ? reply.visual : m_screen->root_visual);
    if (bits_per_pixel != 32 || !visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
      return Error("the screen's pixel format (depth " + std::to_string(reply.depth) + ") is not supported");
    }
    // Rows are padded to a multiple of pad bits: 3 pixels take 96 bits, which at pad 64 become 128
    // bits or 16 bytes. The 32 in the formula relies on the format test above.
    std::size_t stride = ((static_cast<std::size_t>(width) * 32 + pad - 1) / pad) * pad / 8;
    std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(&reply));
    // The loops below index by stride and height, so a short reply must stop here or they would
    // read past its end.
    if (length < stride * height) return Error("the X server sent fewer pixels than asked for");
    const std::uint8_t* data = xcb_get_image_data(&reply);
    int rs = mask_shift(visual->red_mask), gs = mask_shift(visual->green_mask), bs = mask_shift(visual->blue_mask);
    RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = data + y * stride;
      for (std::uint32_t x = 0; x < width; ++x, out += 4) {
        // Built least significant byte first, the one order accepted above. With masks 0xFF0000,
        // 0xFF00 and 0xFF, the hex bytes 10 20 30 00 make p 0x00302010, and the output is 30 20 10
        // with full alpha.
        std::uint32_t p = row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) |
                          (static_cast<std::uint32_t>(row[x * 4 + 3]) << 24);
        out[0] = static_cast<std::uint8_t>((p & visual->red_mask) >> rs);
        out[1] = static_cast<std::uint8_t>((p & visual->green_mask) >> gs);
        out[2] = static_cast<std::uint8_t>((p & visual->blue_mask) >> bs);
        out[3] = 255;
      }
    }
    return image;
  }

  // Visuals are grouped by depth, so both levels are searched. The pointer leads into the
  // connection's setup data and lives no longer than the connection; null means the screen has no
  // such id.
  const xcb_visualtype_t* find_visual(xcb_visualid_t id) const {
    for (auto depth = xcb_screen_allowed_depths_iterator(m_screen); depth.rem; xcb_depth_next(&depth)) {
      for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == id) return v.data;
      }
    }
    return nullptr;
  }

  // Closing the connection also frees the data that m_screen points to.
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
  xcb_screen_t* m_screen;  // owned by the connection's setup data
  std::vector<DisplayArea> m_areas;
  std::vector<char> m_primary;
};

}  // namespace

Result<std::unique_ptr<ScreenSource>> open_x11_screen_source() {
  int screen_number = 0;
  xcb_connection_t* raw = xcb_connect(nullptr, &screen_number);
  // Owned before the error test: xcb_connect returns an object even on failure, and it must still
  // be disconnected.
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(raw);
  if (int code = xcb_connection_has_error(raw)) return Error(connection_error_text(code));
  auto it = xcb_setup_roots_iterator(xcb_get_setup(raw));
  // The screens can only be stepped through in order. Running out before screen_number is reached
  // means DISPLAY names a screen the server does not have.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return Error(connection_error_text(XCB_CONN_CLOSED_INVALID_SCREEN));
  return std::unique_ptr<ScreenSource>(new X11ScreenSource(connection.release(), it.data));
}

}  // namespace dravik
