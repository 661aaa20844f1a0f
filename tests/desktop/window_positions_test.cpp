/*
 * Checks how window frames are read from and written to window-state.json, and how a saved frame
 * is turned into a place on the present screens. On restore, the text is parsed into frames by
 * label, a screen must accept the frame, and the frame is then fitted into that screen's work area
 * before size and position are requested. On save, the existing file is read first, so entries
 * that are not being updated survive. Saves may run on several threads at once and share that one
 * file, which the last tests cover.
 */
#include "desktop/window_positions.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "desktop_fixture.h"
#include "shell/shell.h"

namespace dravik::testing {
namespace {

using DesktopWindowPositions = DesktopFixture;

std::string read_text(const std::filesystem::path& path) {
  auto text = read_file(path);
  return text.ok() ? text.value() : std::string("<missing>");
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete for the next step.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(DesktopWindowFrames, ReadsObjectsAndArraysOfFourIntegers) {
  // Object members are found by name, so their order is free and unknown ones such as "extra" are
  // skipped. Array items go by place: x, y, width, height. Labels the program does not know are
  // kept as well.
  auto frames = parse_window_frames(R"({"main": {"height": 780, "extra": true, "x": -120, "width": 1180, "y": 80},
                                        "assistant": [10, 20, 800, 600], "other": [0, 0, 0, 0]})");
  ASSERT_TRUE(frames.ok()) << frames.error().message();
  EXPECT_EQ(frames.value().at("main"), (Frame{-120, 80, 1180, 780}));
  EXPECT_EQ(frames.value().at("assistant"), (Frame{10, 20, 800, 600}));
  EXPECT_EQ(frames.value().size(), 3u);
  // x and y are signed 32-bit, width and height unsigned 32-bit. These are the outermost values
  // still taken; a size of 0 is allowed.
  auto limits = parse_window_frames(R"({"a": [-2147483648, 2147483647, 4294967295, 0]})");
  ASSERT_TRUE(limits.ok());
  EXPECT_EQ(limits.value().at("a"), (Frame{INT32_MIN, INT32_MAX, UINT32_MAX, 0}));
}

TEST(DesktopWindowFrames, RefusesAnythingElseWhole) {
  // One bad entry refuses the whole text. 1.0 is refused because it is not written as an integer,
  // and a repeated "x" even when both values agree. 2147483648 and 4294967296 lie one past the
  // limits for x and width. The last rows cover a byte order mark, a label with invalid UTF-8 and
  // empty text.
  const char* refused[] = {
      R"({"main": {"x": 1, "y": 2, "width": -3, "height": 4}})",
      R"({"main": {"x": 1.5, "y": 2, "width": 3, "height": 4}})",
      R"({"main": {"x": 1.0, "y": 2, "width": 3, "height": 4}})",
      R"({"main": {"x": 1, "y": 2, "width": 3}})",
      R"({"main": {"x": 1, "x": 1, "y": 2, "width": 3, "height": 4}})",
      R"({"main": [1, 2, 3]})",
      R"({"main": [1, 2, 3, 4, 5]})",
      R"({"main": [1, 2, 3, 4],})",
      R"({"main": [2147483648, 0, 0, 0]})",
      R"({"main": [0, 0, 4294967296, 0]})",
      R"({"main": "1,2,3,4"})",
      R"([[1, 2, 3, 4]])",
      R"({"main": [1, 2, 3, 4]} x)",
      "\xef\xbb\xbf{}",
      "{\"m\xff\": [1, 2, 3, 4]}",
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_window_frames(text).ok()) << text;
}

TEST(DesktopWindowFrames, WritesPrettyTextInFieldOrder) {
  EXPECT_EQ(format_window_frames({}), "{}");
  // Main is listed first here but written second, because labels come out sorted. The quote in the
  // other label checks that labels are escaped.
  const WindowFrames frames = {{"main", {120, 80, 1180, 780}}, {"a\"b", {-1, 0, 1, 2}}};
  const std::string text = format_window_frames(frames);
  EXPECT_EQ(text,
            "{\n  \"a\\\"b\": {\n    \"x\": -1,\n    \"y\": 0,\n    \"width\": 1,\n    \"height\": 2\n  },\n"
            "  \"main\": {\n    \"x\": 120,\n    \"y\": 80,\n    \"width\": 1180,\n    \"height\": 780\n  }\n}");
  auto back = parse_window_frames(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), frames);
}

TEST(DesktopWindowFrames, OnScreenNeedsEightyPixelsOfWidthAndTheWholeTitleBand) {
  const std::vector<ScreenRect> one = {{0, 0, 1920, 1080}};
  const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  struct Case {
    Frame frame;
    const std::vector<ScreenRect>* screens;
    std::optional<std::size_t> accepted_by;
  };
  // A screen accepts a frame if at least 80 pixels of its width are on it and the top 40 rows fit
  // in its height. At x 1850 only 1920 - 1850 = 70 show, at 1840 exactly 80. At y 1040 the band
  // ends at 1080 and fits; at 1041 it does not. The last two rows have edges that need more than
  // 32 bits if computed carelessly: INT32_MIN plus UINT32_MAX is a right edge of 2147483647, which
  // covers the screen.
  const Case cases[] = {
      {{-1900, 100, 1180, 780}, &one, std::nullopt},
      {{1850, 10, 600, 400}, &one, std::nullopt},
      {{1840, 10, 600, 400}, &one, 0},
      {{100, -5, 600, 400}, &one, std::nullopt},
      {{100, 0, 600, 400}, &one, 0},
      {{100, 1040, 600, 400}, &one, 0},
      {{100, 1041, 600, 400}, &one, std::nullopt},
      {{2000, 1200, 800, 600}, &two, 1},
      {{INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX}, &two, std::nullopt},
      {{INT32_MIN, 0, UINT32_MAX, 10}, &one, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screen_accepting(c.frame, *c.screens), c.accepted_by) << c.frame.x << "," << c.frame.y;
  // With no screens, no frame is accepted, even one at the origin.
  EXPECT_EQ(screen_accepting({0, 0, 100, 100}, {}), std::nullopt);
}

TEST_F(DesktopWindowPositions, SaveKeepsOtherLabelsAndTheEntriesOfMinimizedWindows) {
  write_text(dir.path() / "window-state.json",
             R"({"main": [1, 2, 3, 4], "assistant": [5, 6, 7, 8], "third": [9, 9, 9, 9]})");
  // The fixture already has a main window, so it is removed and added again to give it the
  // minimized state and a new frame.
  shell.remove_window("main");
  shell.add_window("main", {.minimized = true, .position = {50, 60}, .inner = {900, 700}});
  // Being hidden is no reason to skip a window: the assistant's entry is replaced, while minimized
  // main keeps its old one and "third", which has no window, is carried over.
  shell.add_window("assistant", {.visible = false, .position = {-300, 40}, .inner = {620, 130}});
  save_window_frames(shell, dir.path());
  auto saved = parse_window_frames(read_text(dir.path() / "window-state.json"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value(), (WindowFrames{{"main", {1, 2, 3, 4}}, {"assistant", {-300, 40, 620, 130}}, {"third", {9, 9, 9, 9}}}));
}

TEST_F(DesktopWindowPositions, AnUnreadableFileStartsOverAndAFailedWriteIsLogged) {
  // The trailing comma makes the old text unreadable, so nothing is carried over and the save
  // writes only the present windows.
  write_text(dir.path() / "window-state.json", "{\"main\": [1, 2, 3, 4],}");
  shell.remove_window("main");
  shell.add_window("main", {.position = {10, 20}, .inner = {1000, 700}});
  save_window_frames(shell, dir.path());
  EXPECT_EQ(read_text(dir.path() / "window-state.json"),
            "{\n  \"main\": {\n    \"x\": 10,\n    \"y\": 20,\n    \"width\": 1000,\n    \"height\": 700\n  }\n}");

  LogCapture log;
  // The folder does not exist and the save does not create it; the failure ends in the log and
  // does not reach the caller.
  save_window_frames(shell, dir.path() / "missing-folder");
  EXPECT_NE(log.text().find("[dravik] could not save window positions: "), std::string::npos);
}

TEST_F(DesktopWindowPositions, RestoreAppliesOnScreenFramesAndLogsTheRest) {
  // Main shows exactly 1920 - 1840 = 80 pixels and is accepted. Fitting keeps 16 pixels free at
  // the right, so x becomes 1920 - 16 - 600 = 1304. The assistant's right edge is at -1900 + 1180
  // = -720, so no screen accepts it.
  write_text(dir.path() / "window-state.json", R"({"main": [1840, 10, 600, 400], "assistant": [-1900, 100, 1180, 780]})");
  shell.add_window("assistant");
  EXPECT_TRUE(restore_window_frame(shell, dir.path(), "main"));
  // On screen by 80 pixels, then moved in so that all of it shows.
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"set_inner_size main 600x400",
                                                     "set_outer_position main 1304,10"}));

  shell.clear_calls();
  LogCapture log;
  restore_window_frame(shell, dir.path(), "assistant");
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_NE(log.text().find("saved position of assistant is off screen (1 screens); using the default"),
            std::string::npos);
}

// Room for the window manager's frame: 16 x 48 logical pixels, times the monitor's scale.
TEST(DesktopFitFrame, TheFrameIsMovedAndShrunkIntoTheWorkArea) {
  // The first rectangle is the whole monitor, the second its work area, and the number is the
  // scale.
  const Screen plain{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0};
  const Screen small{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1.0};
  const Screen panel{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1.0};  // a top panel 32 high
  const Screen doubled{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 2.0};
  const Screen right{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 1.0};
  struct Case {
    Frame saved;
    const Screen* screen;
    Frame fitted;
  };
  // The size is cut first, since only then is it known how far the frame must move. On the small
  // screen the size becomes 1024 - 16 = 1008 by 768 - 48 = 720, which leaves only 0,0 as the
  // place. On the second monitor y becomes 1440 - 48 - 600 = 792. The room is taken off the right
  // and bottom, so a frame may still start at the work area's corner.
  const Case cases[] = {
      {{120, 80, 1180, 780}, &plain, {120, 80, 1180, 780}},     // inside: unchanged
      {{900, 700, 1180, 780}, &small, {0, 0, 1008, 720}},       // 80 x 40 showed; now all of it
      {{10, 0, 800, 600}, &panel, {10, 32, 800, 600}},          // below the panel
      {{0, 0, 1800, 1200}, &doubled, {0, 0, 1800, 984}},        // GDK_SCALE=2: 32 x 96 of room
      {{2000, 1200, 800, 600}, &right, {2000, 792, 800, 600}},  // up onto the second monitor
      {{-50, -20, 300, 200}, &plain, {0, 0, 300, 200}},
      {{0, 0, 9000, 9000}, &plain, {0, 0, 1904, 1032}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_frame(c.saved, *c.screen), c.fitted)
        << c.saved.x << "," << c.saved.y << " " << c.saved.width;
  }
}

TEST_F(DesktopWindowPositions, RestoreFitsToTheWorkAreaTheShellReports) {
  write_text(dir.path() / "window-state.json", R"({"main": [900, 700, 1180, 780]})");
  // The last four numbers are the work area: 24 rows are taken at the top. The fitted height is
  // 744 - 48 = 696 and y starts at 24, so using the monitor's full 768 rows would show up in both
  // requests.
  shell.set_primary_monitor(Monitor{0, 0, 1024, 768, 1.0, 0, 24, 1024, 744});
  EXPECT_TRUE(restore_window_frame(shell, dir.path(), "main"));
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"set_inner_size main 1008x696",
                                                     "set_outer_position main 0,24"}));
}

TEST_F(DesktopWindowPositions, RestoreWithoutScreensOrFramesDoesNothing) {
  restore_window_frame(shell, dir.path(), "main");  // no file
  write_text(dir.path() / "window-state.json", R"({"main": [0, 0, 800, 600]})");
  // Having no screens is kept apart from being off screen: the frame is not judged, and the log
  // says that the screen list is not available.
  shell.set_primary_monitor(std::nullopt);
  LogCapture log;
  restore_window_frame(shell, dir.path(), "main");
  EXPECT_NE(log.text().find("screen list not available yet; window positions not restored"), std::string::npos);
  EXPECT_TRUE(shell.calls().empty());
}

// Saves from the saver thread and the main thread overlap without losing the file.
TEST_F(DesktopWindowPositions, ConcurrentSavesLeaveOneWholeFile) {
  shell.add_window("assistant", {.position = {7, 8}, .inner = {620, 600}});
  std::vector<std::thread> savers;
  // All eight threads write the same path, so they would damage each other's output if the writes
  // were not kept apart.
  for (int i = 0; i < 8; ++i) savers.emplace_back([&] { save_window_frames(shell, dir.path()); });
  for (auto& saver : savers) saver.join();
  auto saved = parse_window_frames(read_text(dir.path() / "window-state.json"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value().size(), 2u);
  std::size_t leftovers = 0;
  // The comparison adds 1 for each entry with another name, so a temporary file left behind by a
  // save is counted.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) leftovers += entry.path().filename() != "window-state.json";
  EXPECT_EQ(leftovers, 0u);
}

// A shell whose window queries from a background thread wait for the main thread, as a real
// shell's posted queries do.
class MainThreadShell : public RecordingShell {
 public:
  // Both flags are atomic because the saver thread and the test's thread read and write them
  // without a lock.
  std::atomic<bool> background_waiting{false};
  std::atomic<bool> main_done{false};
  Result<Position> outer_position(std::string_view label) override {
    // Only background callers wait; the main thread gets its answer at once, as it would be
    // waiting for itself otherwise.
    if (!is_main_thread()) {
      background_waiting = true;
      // The limit turns a deadlock into a failed query after five seconds, so the test fails and
      // does not hang.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!main_done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!main_done) return make_error("the main thread never answered");
    }
    return RecordingShell::outer_position(label);
  }
};

// The saver thread waits on the main thread for its query; a save on the main thread meanwhile
// (quit, exit) must not wait for the saver in turn.
TEST(DesktopWindowSaver, ASaveOnTheMainThreadNeverWaitsForTheSaversQuery) {
  TempDir dir;
  MainThreadShell shell;
  shell.add_window("main", {.position = {1, 2}, .inner = {800, 600}});
  std::thread saver([&] { save_window_frames(shell, dir.path()); });
  // Waiting until the saver is inside its query makes the overlap certain; otherwise the main save
  // could finish before the saver had begun.
  ASSERT_TRUE(DesktopFixture::eventually([&] { return shell.background_waiting.load(); }));
  const auto started = std::chrono::steady_clock::now();
  // The saver is released only after this call returns. If a save held a lock during its window
  // queries, this call would wait for the saver and the saver for it, until the five-second limit.
  save_window_frames(shell, dir.path());
  shell.main_done = true;
  saver.join();
  // Two seconds lies well below the five-second limit, so a main save that was freed only by that
  // limit fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(parse_window_frames(read_text(dir.path() / "window-state.json")).ok());
}

}  // namespace
}  // namespace dravik::testing
