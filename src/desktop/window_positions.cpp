/*
 * Keeps the frames of the main window and the assistant in a JSON file, and puts a window back
 * where it was if a screen still has room for it. A background thread saves after moves and
 * resizes, and other callers may save directly; tickets and a mutex stop an older reading from
 * overwriting a newer one. On restore, the saved frame is first matched to a screen, then shrunk
 * and shifted into that screen's work area. A missing or unreadable file counts as no saved
 * frames.
 */
#include "desktop/window_positions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include "core/diag_log.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/text.h"
#include "desktop/desktop_state.h"
#include "shell/shell.h"
#include "shell/window_config.h"

namespace dravik {
namespace {

constexpr std::string_view kFileName = "window-state.json";
constexpr std::string_view kLabels[] = {"main", "assistant"};

// One save writes the file at a time; frames are read from the windows before it is taken.
std::mutex g_save_mutex;
// Taken before the windows are read, so a higher number means a later reading.
std::atomic<std::uint64_t> g_save_ticket{0};
std::uint64_t g_written_ticket = 0;  // guarded by g_save_mutex

// The callers pass a low of 0 or less, so an unsigned value needs the upper check alone. A
// fraction such as 12.5 is of neither integer kind and fails.
Result<std::int64_t> integer_in(const Json& value, std::int64_t low, std::int64_t high, const char* name) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(high)) return static_cast<std::int64_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= low && number <= high) return number;
  }
  return make_error(std::string("The frame's ") + name + " is not an integer in range.");
}

// Accepts an object with the four names or an array in the order x, y, width, height; [10, 20,
// 800, 600] is 800 wide at 10,20. Further keys of an object are ignored. The range checks come
// before the casts, so no value is cut.
Result<Frame> frame_from(const Json& value) {
  const Json* parts[4] = {nullptr, nullptr, nullptr, nullptr};
  static constexpr const char* kNames[4] = {"x", "y", "width", "height"};
  if (value.is_array()) {
    if (value.size() != 4) return make_error("A frame array must hold four numbers.");
    for (std::size_t i = 0; i < 4; ++i) parts[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < 4; ++i) {
      auto found = value.find(kNames[i]);
      if (found == value.end()) return make_error(std::string("A frame has no ") + kNames[i] + ".");
      parts[i] = &*found;
    }
  } else {
    return make_error("A frame is neither an object nor an array.");
  }
  constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t u32_max = std::numeric_limits<std::uint32_t>::max();
  Frame frame;
  frame.x = static_cast<std::int32_t>(TRY(integer_in(*parts[0], i32_min, i32_max, "x")));
  frame.y = static_cast<std::int32_t>(TRY(integer_in(*parts[1], i32_min, i32_max, "y")));
  frame.width = static_cast<std::uint32_t>(TRY(integer_in(*parts[2], 0, u32_max, "width")));
  frame.height = static_cast<std::uint32_t>(TRY(integer_in(*parts[3], 0, u32_max, "height")));
  return frame;
}

std::optional<Frame> read_frame(Shell& shell, std::string_view label) {
  if (!shell.window_exists(label)) return std::nullopt;
  // A minimized window is left out, so the save keeps the frame already in the file. A failed
  // query counts as not minimized.
  if (shell.is_minimized(label).value_or(false)) return std::nullopt;
  // Outer position and inner size are the pair that restore_window_frame sets again. Mixing in the
  // outer size would make the window grow by its border at each restore.
  auto position = shell.outer_position(label);
  auto size = shell.inner_size(label);
  if (!position || !size) return std::nullopt;
  return Frame{position.value().x, position.value().y, size.value().width, size.value().height};
}

}  // namespace

Result<WindowFrames> parse_window_frames(std::string_view text) {
  if (!is_valid_utf8(text)) return make_error("window-state.json is not UTF-8.");
  Json value = TRY(read_json(text));
  if (!value.is_object()) return make_error("window-state.json is not a JSON object.");
  WindowFrames frames;
  // One bad frame fails the whole text, so the caller gets all the frames or none.
  for (auto& [label, frame] : value.items()) frames[label] = TRY(frame_from(frame));
  return frames;
}

// The comma goes before each entry but the first, so the last has none behind it, and the text
// ends without a line break.
std::string format_window_frames(const WindowFrames& frames) {
  if (frames.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [label, frame] : frames) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    append_json_string(out, label);
    out += ": {\n";
    out += "    \"x\": " + std::to_string(frame.x) + ",\n";
    out += "    \"y\": " + std::to_string(frame.y) + ",\n";
    out += "    \"width\": " + std::to_string(frame.width) + ",\n";
    out += "    \"height\": " + std::to_string(frame.height) + "\n";
    out += "  }";
  }
  out += "\n}";
  return out;
}

// A file that is missing and one that does not parse look the same to the callers: nothing saved.
// The next successful save then replaces a broken file.
WindowFrames load_window_frames(const std::filesystem::path& data_dir) {
  auto text = read_file(data_dir / kFileName);
  if (!text) return {};
  auto frames = parse_window_frames(text.value());
  return frames ? frames.release_value() : WindowFrames{};
}

// Wants at least 80 pixels of the width and the full top 40 pixels on one screen, so the window
// can still be grabbed. On a 1920 x 1080 screen at 0,0, a frame 800 wide at x = 1850 overlaps by
// 70 and is refused, at 1840 by 80 and may pass; y = 1050 leaves a band of 30 and is refused. The
// first fitting screen wins. The sums are 64-bit, so x + w cannot overflow.
std::optional<std::size_t> screen_accepting(const Frame& frame, const std::vector<ScreenRect>& screens) {
  const std::int64_t x = frame.x, y = frame.y, w = frame.width;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenRect& s = screens[i];
    const std::int64_t mx = s.x, my = s.y, mw = s.width, mh = s.height;
    const std::int64_t overlap = std::min(x + w, mx + mw) - std::max(x, mx);
    const std::int64_t band = std::min(y + 40, my + mh) - std::max(y, my);
    if (overlap >= 80 && band >= 40) return i;
  }
  return std::nullopt;
}

void save_window_frames(Shell& shell, const std::filesystem::path& data_dir) {
  // Two threads may save at once. If ticket 5 is drawn first but ticket 6 gets the lock first, 5
  // finds 6 written and returns.
  const std::uint64_t ticket = ++g_save_ticket;
  std::optional<Frame> current[2];
  for (std::size_t i = 0; i < 2; ++i) current[i] = read_frame(shell, kLabels[i]);

  std::lock_guard lock(g_save_mutex);
  // A save that read the windows later has already written fresher frames.
  if (ticket < g_written_ticket) return;
  g_written_ticket = ticket;
  // The file is read again under the lock and the new frames are laid over it, so a window that is
  // closed or minimized keeps its last saved frame.
  WindowFrames frames = load_window_frames(data_dir);
  for (std::size_t i = 0; i < 2; ++i)
    if (current[i]) frames[std::string(kLabels[i])] = *current[i];
  // restore_window_frame reads the file without the mutex, so the write has to replace it in one
  // piece.
  if (auto written = write_file_atomically(data_dir / kFileName, format_window_frames(frames)); !written)
    diag_log("could not save window positions: " + written.error().message());
}

// Shrinks the frame to the room first and then shifts it. With a room of 1900 x 1000 at 0,0, a
// frame 800 wide at x = 1500 keeps its width and moves to 1900 - 800 = 1100. The room is at least
// 1, and the width is at most the room, so the lower bound given to std::clamp does not exceed the
// upper one, as it requires.
Frame fit_frame(const Frame& frame, const Screen& screen) {
  const ScreenRect& work = screen.work;
  const std::int64_t room_width =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(work.width) -
                                    static_cast<std::int64_t>(kFrameRoomWidth * screen.scale));
  const std::int64_t room_height =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(work.height) -
                                    static_cast<std::int64_t>(kFrameRoomHeight * screen.scale));
  const std::int64_t width = std::min<std::int64_t>(frame.width, room_width);
  const std::int64_t height = std::min<std::int64_t>(frame.height, room_height);
  const std::int64_t x = std::clamp<std::int64_t>(frame.x, work.x, work.x + room_width - width);
  const std::int64_t y = std::clamp<std::int64_t>(frame.y, work.y, work.y + room_height - height);
  return Frame{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
               static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

bool restore_window_frame(Shell& shell, const std::filesystem::path& data_dir,
                          std::string_view label) {
  const WindowFrames frames = load_window_frames(data_dir);
  if (frames.empty()) return false;
  std::vector<Screen> screens;
  auto add = [&screens](const Monitor& m) {
    const ScreenRect whole{m.x, m.y, m.width, m.height};
    // Without a usable work area the whole screen stands in, and a scale that is not positive
    // counts as 1.
    const bool have_work = m.work_width > 0 && m.work_height > 0;
    screens.push_back(
        {whole, have_work ? ScreenRect{m.work_x, m.work_y, m.work_width, m.work_height} : whole,
         m.scale > 0 ? m.scale : 1.0});
  };
  // The primary screen is asked for only when the list fails or is empty.
  if (auto monitors = shell.available_monitors(); monitors && !monitors.value().empty()) {
    for (const Monitor& m : monitors.value()) add(m);
  } else if (auto primary = shell.primary_monitor(); primary && primary.value()) {
    add(*primary.value());
  }
  if (screens.empty()) {
    diag_log("screen list not available yet; window positions not restored");
    return false;
  }
  auto saved = frames.find(std::string(label));
  if (saved == frames.end() || !shell.window_exists(label)) return false;
  // Built in the order of screens, so the index that screen_accepting returns fits both lists.
  std::vector<ScreenRect> wholes;
  for (const Screen& screen : screens) wholes.push_back(screen.whole);
  // Judged against the whole screen, while fit_frame uses the work area: a frame partly under a
  // panel is moved clear of it instead of being dropped.
  const auto accepting = screen_accepting(saved->second, wholes);
  if (!accepting) {
    diag_log("saved position of " + std::string(label) + " is off screen (" + std::to_string(screens.size()) +
             " screens); using the default");
    return false;
  }
  const Frame frame = fit_frame(saved->second, screens[*accepting]);
  (void)shell.set_inner_size(label, Size{frame.width, frame.height});
  (void)shell.set_outer_position(label, Position{frame.x, frame.y});
  // True means a saved frame was applied, whatever the shell answered; create_assistant_window
  // places the assistant itself only on false.
  return true;
}

Result<void> start_window_state_saver(Shell& shell, DesktopState& state) {
  try {
    // The thread is detached and loops without end, so shell and state must outlive it.
    std::thread([&shell, &state] {
      // Whoever sets geometry_dirty must also notify it, since a store alone need not wake the
      // wait.
      while (true) {
        // Asleep until a window moves or resizes; the pause then makes one save of a whole drag.
        state.geometry_dirty.wait(false);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        try {
          // The flag is cleared before the windows are read, so a move during the save sets it
          // again and brings another round. Clearing it afterwards would lose that move.
          if (state.geometry_dirty.exchange(false)) save_window_frames(shell, state.data_dir);
        } catch (const std::exception& error) {
          diag_log(std::string("could not save window positions: ") + error.what());
        }
      }
    }).detach();
  } catch (const std::system_error& error) {
    return make_error(std::string("failed to spawn thread: ") + error.what());
  }
  return {};
}

}  // namespace dravik
