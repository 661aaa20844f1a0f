/*
 * Finds this process's windows on the X server and paints them flat grey in a captured image.
 * stacked_windows walks the root's children and marks those whose process id matches;
 * cover_own_windows turns that list into a per-pixel mask and then writes the colour. The list
 * must run bottom to top, since later windows overwrite the marks of earlier ones. When no window
 * matches, the image stays as it was.
 */
#include "screenshot/own_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dravik {
namespace {

// A flat dark grey: plainly "something was left out" rather than a believable part of the screen.
constexpr std::uint8_t kCover[3] = {48, 48, 48};

// xcb hands out replies from malloc, so they are released with free.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The 1 asks for an existing atom only: if the server has none of that name, no window can carry
// the property, and the result is XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Asks for one 32-bit unit. A window without the property answers with format 0, so the format and
// length tests keep an absent value from being read.
bool has_own_pid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pid_atom) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return false;
  auto pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return pid == static_cast<std::uint32_t>(::getpid());
}

}  // namespace

void cover_own_windows(RgbaImage& image, const DisplayArea& area, const std::vector<StackedWindow>& windows) {
  if (std::none_of(windows.begin(), windows.end(), [](const StackedWindow& w) { return w.own; })) return;
  // One byte per pixel: set under an own window, cleared again under any window above it.
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(image.width) * image.height, 0);
  for (const StackedWindow& window : windows) {
    // Widened to 64 bits so that signed positions and unsigned sizes mix without wrapping. With
    // the area at x 1920, a window at 1900 and 100 wide covers image columns 0 up to, but not
    // including, 80.
    const std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(window.x) - area.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(static_cast<std::int64_t>(window.y) - area.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(
        static_cast<std::int64_t>(window.x) + window.width - area.x, image.width);
    const std::int64_t y1 = std::min<std::int64_t>(
        static_cast<std::int64_t>(window.y) + window.height - area.y, image.height);
    // A window wholly beside or below the area has x0 past the row's end: no offset is formed.
    if (x0 >= x1 || y0 >= y1) continue;
    for (std::int64_t y = y0; y < y1; ++y) {
      std::fill_n(covered.begin() + y * image.width + x0, x1 - x0, window.own ? 1 : 0);
    }
  }
  for (std::size_t i = 0; i < covered.size(); ++i) {
    if (!covered[i]) continue;
    // Copies three of the four bytes, so alpha keeps its value.
    std::copy(kCover, kCover + 3, image.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4));
  }
}

std::vector<StackedWindow> stacked_windows(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<StackedWindow> windows;
  xcb_atom_t pid_atom = intern(connection, "_NET_WM_PID");
  if (pid_atom == XCB_ATOM_NONE) return windows;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return windows;
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {  // bottom to top
    xcb_window_t window = children[i];
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // Unmapped and input-only windows show no pixels, so they must neither be covered nor clear
    // the marks of windows below them. A window closed since the tree was read gives a null reply
    // and is skipped too.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) continue;
    bool own = has_own_pid(connection, window, pid_atom);
    if (!own) {
      // A window manager's frame holds the client one level down.
      Reply<xcb_query_tree_reply_t> inner(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
      if (inner) {
        xcb_window_t* clients = xcb_query_tree_children(inner.get());
        for (int k = 0; k < xcb_query_tree_children_length(inner.get()) && !own; ++k) {
          own = has_own_pid(connection, clients[k], pid_atom);
        }
      }
    }
    std::uint32_t border = geometry->border_width;
    // X reports the position of the border's outer corner but a size without the border: width 100
    // with border 2 occupies 104.
    windows.push_back({geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border, own});
  }
  return windows;
}

}  // namespace dravik
