#pragma once

#include <string_view>

namespace dravik {

// PNG file bytes compiled into the program: the 36 x 36 tray glyph and the window icon.
std::string_view tray_icon_png();
std::string_view window_icon_png();

}  // namespace dravik
