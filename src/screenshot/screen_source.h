#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "screenshot/image.h"

namespace dravik {

// One display's rectangle in root-window pixels.
struct DisplayArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Where screenshots come from. Errors are the facility's own description.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  virtual Result<std::vector<DisplayArea>> list_displays() = 0;
  virtual Result<bool> is_primary(std::size_t index) = 0;
  virtual Result<RgbaImage> capture(std::size_t index) = 0;
};

// The X server named by DISPLAY: RandR monitors (the whole root window when RandR has none)
// and get_image of the root window. One connection per source; use it on one thread at a time.
// Error: the connection failure's description.
Result<std::unique_ptr<ScreenSource>> open_x11_screen_source();

}  // namespace dravik
