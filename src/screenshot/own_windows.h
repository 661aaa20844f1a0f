#pragma once

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "screenshot/image.h"
#include "screenshot/screen_source.h"

namespace dravik {

// One visible top-level window in root coordinates, bottom to top in stacking order.
struct StackedWindow {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool own = false;  // one of this program's windows
};

// Paints over the parts of this program's windows that are visible in `image`, which shows
// `area` of the root window; windows stacked above them keep their pixels.
void cover_own_windows(RgbaImage& image, const DisplayArea& area, const std::vector<StackedWindow>& windows);

// The viewable top-level windows, bottom to top; own = its _NET_WM_PID (on the window or the
// client inside a window manager's frame) is this process's id.
std::vector<StackedWindow> stacked_windows(xcb_connection_t* connection, xcb_window_t root);

}  // namespace dravik
