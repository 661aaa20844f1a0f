// window-state.json: any text either fails or gives frames that the writer puts back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/window_positions.h"

// A second parse of the written text must succeed and equal the first, so a frame that the writer
// rounds, drops or words in a way the parser refuses aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto frames = dravik::parse_window_frames(text);
  if (!frames.ok()) return 0;
  auto back = dravik::parse_window_frames(dravik::format_window_frames(frames.value()));
  if (!back.ok() || back.value() != frames.value()) std::abort();
  // The second screen has negative coordinates, so the lookup meets values below zero as well.
  std::vector<dravik::ScreenRect> screens = {{0, 0, 1920, 1080}, {-2560, -300, 2560, 1440}};
  for (const auto& [label, frame] : frames.value()) (void)dravik::screen_accepting(frame, screens);
  return 0;
}
