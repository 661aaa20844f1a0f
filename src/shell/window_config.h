#pragma once

#include <optional>
#include <string>

namespace dravik {

// Room a window placed or sized to fit a work area leaves for the window manager's frame
// (title bar and borders), logical pixels.
inline constexpr int kFrameRoomWidth = 16;
inline constexpr int kFrameRoomHeight = 48;

// One window entry of the built-in configuration. Sizes are logical pixels.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // page of the embedded interface, relative to its origin
  std::string title = "Dravik";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;   // created by the shell at start-up
  bool visible = true;  // shown when created
  bool skip_taskbar = false;
  bool every_workspace = false;  // sticky: shown on every workspace
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool content_protected = false;
  bool resizable = true;
  bool focus = true;
  bool center = false;
  // Painted behind the page until it paints; none leaves the toolkit's default.
  std::optional<unsigned> background_rgba;
};

}  // namespace dravik
