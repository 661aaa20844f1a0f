#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dravik {

class Shell;
struct DesktopState;

// One window's place: outer position and inner size, physical pixels.
struct Frame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Frame&) const = default;
};

// Label -> frame. Labels other than "main" and "assistant" are kept through every rewrite.
using WindowFrames = std::map<std::string, Frame>;

// A screen rectangle, physical pixels.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A monitor as the restore sees it: its whole rectangle decides whether a frame is on it, its
// work area (where panels leave room) is what the frame is fitted into.
struct Screen {
  ScreenRect whole;
  ScreenRect work;
  double scale = 1.0;
};

// Parses the contents of "window-state.json" (objects or four-number arrays per label).
Result<WindowFrames> parse_window_frames(std::string_view text);
// Pretty JSON with a two-space indent, "{}" for an empty map, no trailing line break.
std::string format_window_frames(const WindowFrames& frames);

// The file's frames; an empty map when it is missing or does not parse. Never fails.
WindowFrames load_window_frames(const std::filesystem::path& data_dir);

// The index of the first screen that holds at least 80 pixels of the frame's width and its
// whole 40-pixel title band, or none.
std::optional<std::size_t> screen_accepting(const Frame& frame, const std::vector<ScreenRect>& screens);

// Writes the current frames of "main" and "assistant" into the file (temporary file, then
// rename); one save at a time process-wide. Window queries are made outside that lock's
// critical data, never while holding a lock the main thread needs. Failures are logged.
void save_window_frames(Shell& shell, const std::filesystem::path& data_dir);

// The frame moved and, when larger, shrunk so that all of it lies in the work area, with room
// for the window manager's frame below and beside the inner size.
Frame fit_frame(const Frame& frame, const Screen& screen);

// Applies the saved frame of label, fitted to the work area of the screen it lies on, when it
// lies on a connected screen; logs otherwise. True when a frame was applied.
bool restore_window_frame(Shell& shell, const std::filesystem::path& data_dir,
                          std::string_view label);

// Starts the detached saver thread: it sleeps until state.geometry_dirty is set and notified
// (notify_one after the store), then saves 2 s later. Shell and state must live until the
// process ends. Returns the thread start error.
Result<void> start_window_state_saver(Shell& shell, DesktopState& state);

}  // namespace dravik
