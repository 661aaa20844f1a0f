// The real program under the test display, window manager and session bus, checked from outside.
#include "program.h"

#include <array>
#include <regex>

#include "desktop/window_positions.h"
#include "tray_menu.h"

// X11 last: its macros clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace dravik::testing {
namespace {

struct E2eProgram : RunningProgram {
  std::optional<MenuItem> menu() { return menu_of(program); }
  void click(const std::string& label) { testing::click(program, label); }

  static std::string wm_state(const std::string& window) { return run_command("xprop -id " + window + " _NET_WM_STATE"); }

  static int input_rectangles(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, std::stoul(window), ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    XCloseDisplay(display);
    return count;
  }

  static std::string desktop(const std::string& window) {
    const std::string text = run_command("xprop -id " + window + " _NET_WM_DESKTOP");
    const std::size_t at = text.find("= ");
    return at == std::string::npos ? ""
                                   : text.substr(at + 2, text.find_first_of("\n", at) - at - 2);
  }

  // The window with its frame, on the root window: x, y, width, height.
  static std::array<int, 4> frame_of(const std::string& window) {
    const std::string info = run_command("xwininfo -id " + window);
    const std::string extents = run_command("xprop -id " + window + " _NET_FRAME_EXTENTS");
    std::smatch w, h, e;
    std::regex_search(info, w, std::regex("Width:\\s+(\\d+)"));
    std::regex_search(info, h, std::regex("Height:\\s+(\\d+)"));
    const auto [x, y] = position(window);
    int left = 0, right = 0, top = 0, bottom = 0;
    if (std::regex_search(extents, e, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)"))) {
      left = std::stoi(e[1]), right = std::stoi(e[2]), top = std::stoi(e[3]),
      bottom = std::stoi(e[4]);
    }
    if (w.empty() || h.empty()) return {-99999, -99999, 0, 0};
    return {x - left, y - top, std::stoi(w[1]) + left + right, std::stoi(h[1]) + top + bottom};
  }

  static bool inside_the_screen(const std::array<int, 4>& frame) {
    return frame[0] >= 0 && frame[1] >= 0 && frame[0] + frame[2] <= 1920 &&
           frame[1] + frame[3] <= 1080;
  }

  // The client window's position on the root window, as xwininfo reports it.
  static std::pair<int, int> position(const std::string& window) {
    const std::string info = run_command("xwininfo -id " + window);
    std::smatch x, y;
    std::regex_search(info, x, std::regex("Absolute upper-left X:\\s+(-?\\d+)"));
    std::regex_search(info, y, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"));
    return {x.empty() ? -99999 : std::stoi(x[1]), y.empty() ? -99999 : std::stoi(y[1])};
  }
};

TEST_F(E2eProgram, TheTrayMenuHasItsEntriesAndQuitEndsTheProgramCleanly) {
  auto root = menu();
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 14u);
  std::vector<std::size_t> separators;
  for (std::size_t i = 0; i < root->children.size(); ++i)
    if (root->children[i].separator) separators.push_back(i + 1);
  EXPECT_EQ(separators, (std::vector<std::size_t>{2, 6, 9, 13}));
  EXPECT_EQ(root->children[0].label, "Dravik");
  EXPECT_TRUE(root->children[0].disabled);
  const std::vector<std::string> labels = {"Open Dravik", "Show or Hide Floating Assistant", "Turn Click-Through On or Off",
                                           "Settings\u2026", "About Dravik", "Help and Support", "Quit Dravik"};
  for (const std::string& label : labels) EXPECT_TRUE(find(*root, label)) << label;
  EXPECT_EQ(find(*root, "Show or Hide Floating Assistant")->shortcut, "[['Control', 'Shift', 'space']]");
  EXPECT_EQ(find(*root, "Quit Dravik")->shortcut, "[['Control', 'q']]");
  EXPECT_EQ(find(*root, "Open Dravik")->shortcut, "");
  ASSERT_TRUE(find(*root, "Stop Audio Capture"));
  EXPECT_TRUE(find(*root, "Stop Audio Capture")->disabled);  // no capture runs
  const MenuItem* session = find(*root, "Session");
  const MenuItem* go_to = find(*root, "Go To");
  ASSERT_TRUE(session && go_to);
  EXPECT_EQ(session->children.size(), 4u);
  ASSERT_EQ(go_to->children.size(), 10u);
  const std::vector<std::string> rows = {"Sessions", "Meeting Copilot", "Interview Coach", "", "Documents",
                                         "Personal Workspace", "", "Meeting History", "Interview History", "AI Conversations"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(go_to->children[i].label, rows[i]) << i;

  click("Quit Dravik");
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string log = program.log();
  const std::size_t quit = log.find("[dravik] quit from the menu bar\n");
  const std::size_t exited = log.find("[dravik] exited\n");
  ASSERT_NE(quit, std::string::npos) << log;
  ASSERT_NE(exited, std::string::npos) << log;
  EXPECT_LT(quit, exited);
  EXPECT_TRUE(std::filesystem::exists(program.data_dir() / "window-state.json"));
}

TEST_F(E2eProgram, TheSessionEndingQuitsCleanlyAndKeepsThePositions) {
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.log().find("[dravik] exited\n"), std::string::npos) << program.log();
  EXPECT_FALSE(load_window_frames(program.data_dir()).empty());
}

TEST_F(E2eProgram, ClosingTheMainWindowHidesItAndTheTrayBringsItBack) {
  const std::string main = shown_window();
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(wm_state(main).find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
  close_from_window_manager(main);
  ASSERT_TRUE(eventually([&] { return program.main_window().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(program.running());
  click("Open Dravik");
  EXPECT_TRUE(eventually([&] { return !program.main_window().empty(); }));
}

TEST_F(E2eProgram, ShortcutsToggleTheAssistantAndItsClickThrough) {
  run_command("xdotool key ctrl+shift+space");
  const std::string assistant = shown_window("Dravik Assistant");
  ASSERT_FALSE(assistant.empty()) << program.log();
  ASSERT_TRUE(eventually([&] { return wm_state(assistant).find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
      << wm_state(assistant);
  EXPECT_NE(wm_state(assistant).find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
  EXPECT_GT(input_rectangles(assistant), 0);

  run_command("xdotool key ctrl+shift+k");
  EXPECT_TRUE(eventually([&] { return input_rectangles(assistant) == 0; }));
  EXPECT_TRUE(eventually([&] { return program.log().find("[dravik] click-through on\n") != std::string::npos; }));
  run_command("xdotool key ctrl+shift+k");
  EXPECT_TRUE(eventually([&] { return input_rectangles(assistant) > 0; }));

  run_command("xdotool key ctrl+shift+space");
  EXPECT_TRUE(eventually([&] { return program.window("Dravik Assistant").empty(); }));
  EXPECT_FALSE(program.any_window("Dravik Assistant").empty());  // hidden, never destroyed
}

// The window manager's view of who has the keyboard: another window keeps it unless the
// setting lets the assistant take it.
TEST_F(E2eProgram, TheAssistantTakesTheFocusOnlyWhileItsSettingIsOn) {
  auto focused = [] { return run_command("xdotool getwindowfocus"); };
  for (const bool focus_on_show : {true, false}) {
    SCOPED_TRACE(focus_on_show ? "assistant_focus_on_show on" : "assistant_focus_on_show off");
    if (!focus_on_show) {
      click("Quit Dravik");
      ASSERT_EQ(program.wait_exit(), 0);
      std::ofstream(program.data_dir() / "settings.json")
          << R"({"assistant_focus_on_show": false})";
      program.start();
    }
    // A search can come back empty while windows come and go, so the id is kept from one that found
    // it.
    std::string main;
    ASSERT_TRUE(eventually([&] { return !(main = program.main_window()).empty(); }))
        << program.log();
    ASSERT_TRUE(eventually([&] { return focused() == main; })) << focused() << " vs " << main;
    // The first show maps a new window; the second maps it again after a hide.
    for (int show = 0; show < 2; ++show) {
      run_command("xdotool key ctrl+shift+space");
      std::string assistant;
      ASSERT_TRUE(eventually([&] {
        return !(assistant = program.window("Dravik Assistant")).empty();
      })) << program.log();
      if (focus_on_show) {
        EXPECT_TRUE(eventually([&] { return focused() == assistant; }))
            << "show " << show << ": " << focused();
      } else {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(800));  // time for a late focus change
        EXPECT_EQ(focused(), main) << "show " << show;
      }
      run_command("xdotool key ctrl+shift+space");
      ASSERT_TRUE(eventually([&] { return program.window("Dravik Assistant").empty(); }));
      if (focus_on_show) {
        run_command("xdotool windowactivate --sync " + main);
        ASSERT_TRUE(eventually([&] { return focused() == main; }));
      }
    }
  }
}

// The assistant floats on every workspace; should the window manager let it drop to one, a press
// on another workspace brings it there rather than hiding it out of sight.
TEST_F(E2eProgram, TheAssistantIsOnEveryWorkspaceAndOnePressBringsItWhereTheUserIs) {
  struct BackToTheFirstWorkspace {
    ~BackToTheFirstWorkspace() { run_command("wmctrl -s 0"); }
  } back;
  run_command("xdotool key ctrl+shift+space");
  const std::string assistant = shown_window("Dravik Assistant");
  ASSERT_FALSE(assistant.empty()) << program.log();
  // Every workspace is the desktop number 0xFFFFFFFF; the window asks for it as sticky.
  EXPECT_TRUE(eventually([&] { return desktop(assistant) == "4294967295"; })) << desktop(assistant);
  // Its first place: centred, 8 % of the height below the top, all of it on the screen.
  const auto frame = frame_of(assistant);
  EXPECT_TRUE(inside_the_screen(frame))
      << frame[0] << "," << frame[1] << " " << frame[2] << "x" << frame[3];
  EXPECT_NEAR(frame[1], 86, 2);
  EXPECT_NEAR(frame[0] + frame[2] / 2, 960, 3);

  // As a window manager may do: the window dropped to the first workspace alone.
  run_command("wmctrl -i -r " + assistant + " -t 0");
  ASSERT_TRUE(eventually([&] { return desktop(assistant) == "0"; })) << desktop(assistant);
  run_command("wmctrl -s 1");
  ASSERT_TRUE(
      eventually([&] { return program.window("Dravik Assistant").empty(); }));  // out of sight
  run_command("xdotool key ctrl+shift+space");
  EXPECT_TRUE(eventually([&] { return !program.window("Dravik Assistant").empty(); }))
      << program.log();
  EXPECT_TRUE(eventually([&] { return desktop(assistant) == "4294967295"; })) << desktop(assistant);
}

// Without a tray host (plain window managers, a desktop without the extension) a closed main
// window could not be brought back: closing it quits as the tray's Quit does.
struct E2eNoTrayHost : E2eProgram {
  E2eNoTrayHost() { with_tray_host = false; }
  bool logged(const std::string& line) const {
    return program.log().find(line) != std::string::npos;
  }
};

constexpr const char* kNoTrayHost = "[dravik] no tray host on the session bus";

TEST_F(E2eNoTrayHost, ClosingTheMainWindowQuitsAndTheLogSaysWhyOnce) {
  const std::string main = shown_window();
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(eventually([&] { return logged(kNoTrayHost); })) << program.log();
  close_from_window_manager(main);
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string log = program.log();
  const std::size_t said = log.find(kNoTrayHost);
  EXPECT_EQ(log.find(kNoTrayHost, said + 1), std::string::npos) << log;
  const std::size_t quit = log.find("[dravik] quit on closing the main window (no tray host)\n");
  ASSERT_NE(quit, std::string::npos) << log;
  EXPECT_LT(quit, log.find("[dravik] exited\n")) << log;
}

TEST_F(E2eNoTrayHost, ATrayHostThatComesLaterMakesTheCloseHideAgain) {
  ASSERT_TRUE(eventually([&] { return logged(kNoTrayHost); })) << program.log();
  tray_host = start_tray_host();
  ASSERT_TRUE(eventually([&] { return logged("[dravik] a tray host is on the session bus"); }))
      << program.log();
  close_from_window_manager(shown_window());
  ASSERT_TRUE(eventually([&] { return program.main_window().empty(); }));
  EXPECT_TRUE(program.running());
}

// At GDK_SCALE=2 a 1920 x 1080 screen is 960 x 540 for the toolkit: the main window's size, its
// minimum and a saved frame larger than that all give way to the screen.
struct E2eDoubleScale : E2eProgram {
  E2eDoubleScale() {
    program.set_env("GDK_SCALE", "2");
    std::filesystem::create_directories(program.data_dir());
    std::ofstream(program.data_dir() / "window-state.json") << R"({"main": [0, 0, 1800, 1200]})";
  }
};

TEST_F(E2eDoubleScale, TheMainWindowStaysInsideTheScreen) {
  const std::string main = shown_window();
  ASSERT_FALSE(main.empty());
  std::array<int, 4> frame{};
  EXPECT_TRUE(eventually([&] { return inside_the_screen(frame = frame_of(main)); }))
      << frame[0] << "," << frame[1] << " " << frame[2] << "x" << frame[3];
}

TEST_F(E2eProgram, WindowPositionsComeBackAtTheNextStart) {
  const std::string main = shown_window();
  ASSERT_FALSE(main.empty());
  run_command("xdotool windowmove " + main + " 333 222");
  ASSERT_TRUE(eventually([&] { return position(main).first != -99999 && position(main) != std::pair<int, int>{0, 0}; }));
  // The saver writes the file within about two seconds of the move.
  ASSERT_TRUE(eventually(
      [&] {
        auto frames = load_window_frames(program.data_dir());
        return frames.count("main") && std::abs(frames["main"].x - 333) < 60 && std::abs(frames["main"].y - 222) < 60;
      },
      std::chrono::seconds(8)))
      << run_command("cat " + (program.data_dir() / "window-state.json").string());
  const auto moved = position(main);
  click("Quit Dravik");
  ASSERT_EQ(program.wait_exit(), 0);

  program.start();
  const std::string again = shown_window();
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(eventually([&] { return position(again) == moved; }))
      << position(again).first << "," << position(again).second << " vs " << moved.first << "," << moved.second;
}

}  // namespace
}  // namespace dravik::testing
