// The real program under the test display, window manager and session bus, checked from outside.
#include "program.h"

#include <regex>

#include "desktop/window_positions.h"

// X11 last: its macros clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace dravik::testing {
namespace {

constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/dravik_main/Menu";

struct MenuItem {
  int id = 0;
  std::string label;
  bool separator = false;
  bool disabled = false;
  std::string shortcut;  // as gdbus prints it, e.g. [['Control', 'q']]
  std::vector<MenuItem> children;
};

// Reads the text gdbus prints for a dbusmenu layout: (id, {props}, [children]).
class LayoutReader {
 public:
  explicit LayoutReader(std::string text) : m_text(std::move(text)) {}

  std::optional<MenuItem> root() {
    m_at = m_text.find("(0, {");
    if (m_at == std::string::npos) return std::nullopt;
    return item();
  }

 private:
  MenuItem item() {
    MenuItem out;
    ++m_at;  // '('
    out.id = std::atoi(m_text.c_str() + m_at);
    const std::size_t props_begin = m_text.find('{', m_at);
    const std::size_t props_end = matching(props_begin, '{', '}');
    const std::string props = m_text.substr(props_begin, props_end - props_begin);
    std::smatch match;
    if (std::regex_search(props, match, std::regex("'label': <'([^']*)'>"))) out.label = match[1];
    if (std::regex_search(props, match, std::regex("'shortcut': <(\\[\\[[^\\]]*\\]\\])>"))) out.shortcut = match[1];
    out.separator = props.find("'type': <'separator'>") != std::string::npos;
    out.disabled = props.find("'enabled': <false>") != std::string::npos;
    m_at = m_text.find('[', props_end);
    const std::size_t list_end = matching(m_at, '[', ']');
    while (true) {
      const std::size_t next = m_text.find("<(", m_at);
      if (next == std::string::npos || next > list_end) break;
      m_at = next + 1;
      out.children.push_back(item());
      m_at = std::max(m_at, next + 1);
    }
    m_at = list_end + 1;
    return out;
  }

  // The index just past the bracket that closes the one at `open`, skipping quoted text.
  std::size_t matching(std::size_t open, char up, char down) const {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c == '\'' && (i == 0 || m_text[i - 1] != '\\')) quoted = !quoted;
      if (quoted) continue;
      if (c == up) ++depth;
      if (c == down && --depth == 0) return i + 1;
    }
    return m_text.size();
  }

  std::string m_text;
  std::size_t m_at = 0;
};

struct E2eProgram : ::testing::Test {
  TempDir home;
  Program program{home.path()};

  void SetUp() override {
    if (!have_services()) GTEST_SKIP() << "desktop services are not running";
    program.start();
    ASSERT_TRUE(eventually([&] { return !program.main_window().empty(); })) << program.log();
    ASSERT_TRUE(eventually([&] { return !program.bus_name().empty(); })) << program.log();
  }

  std::optional<MenuItem> menu() { return menu_of(program); }

  // The id of the program's visible window with this title, waited for: a search can come back
  // empty for a moment while other windows come and go.
  std::string shown_window(const std::string& title = "Dravik") {
    std::string id;
    EXPECT_TRUE(eventually([&] { return !(id = program.window(title)).empty(); })) << title;
    return id;
  }

  static std::optional<MenuItem> menu_of(const Program& owner) {
    const std::string bus = owner.bus_name();
    if (bus.empty()) return std::nullopt;
    const std::string text = run_command("gdbus call --session --dest " + bus + " --object-path " + kMenuPath +
                                         " --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'");
    return LayoutReader(text).root();
  }

  // How many of these programs have a tray menu that answers on the bus.
  static int tray_items(std::initializer_list<const Program*> programs) {
    int count = 0;
    for (const Program* each : programs) count += menu_of(*each) ? 1 : 0;
    return count;
  }

  // Closes the window as its title bar's close button does; the window manager closes only
  // windows it already manages.
  static void close_from_window_manager(const std::string& window) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%08lx", std::stoul(window));
    ASSERT_TRUE(eventually([&] { return run_command("wmctrl -l").find(hex) != std::string::npos; }));
    run_command("wmctrl -i -c " + window);
  }

  static const MenuItem* find(const MenuItem& item, const std::string& label) {
    if (item.label == label) return &item;
    for (const MenuItem& child : item.children)
      if (const MenuItem* found = find(child, label)) return found;
    return nullptr;
  }

  void click(const std::string& label) {
    auto root = menu();
    ASSERT_TRUE(root);
    const MenuItem* item = find(*root, label);
    ASSERT_TRUE(item) << label;
    run_command("gdbus call --session --dest " + program.bus_name() + " --object-path " + kMenuPath +
                " --method com.canonical.dbusmenu.Event -- " + std::to_string(item->id) + " clicked '<\"\">' 0");
  }

  static std::string wm_state(const std::string& window) { return run_command("xprop -id " + window + " _NET_WM_STATE"); }

  static int input_rectangles(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, std::stoul(window), ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    XCloseDisplay(display);
    return count;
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

// A later launch on the folder, by its own path or through a symbolic link, only brings the
// running program's main window back and ends: no second tray, no line in the folder's log.
TEST_F(E2eProgram, ALaterLaunchOnTheSameFolderHandsOverAndEnds) {
  const std::filesystem::path log_file = program.data_dir() / "logs" / "dravik.log";
  TempDir elsewhere;
  const std::filesystem::path link = elsewhere.path() / "data";
  std::filesystem::create_directory_symlink(home.path(), link);
  for (const std::filesystem::path& data_home : {home.path(), link}) {
    SCOPED_TRACE(data_home);
    std::string main;
    ASSERT_TRUE(eventually([&] { return !(main = program.main_window()).empty(); })) << program.log();
    close_from_window_manager(main);
    ASSERT_TRUE(eventually([&] { return program.main_window().empty(); }));
    const std::string log_before = file_text(log_file);
    ASSERT_NE(log_before.find("started"), std::string::npos) << log_before;

    Program later(data_home);
    later.start();
    EXPECT_EQ(later.wait_exit(std::chrono::seconds(5)), std::optional<int>(0)) << later.log();
    EXPECT_EQ(tray_items({&program, &later}), 1);
    EXPECT_TRUE(eventually([&] { return !program.main_window().empty(); })) << program.log();
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(menu());
    EXPECT_EQ(file_text(log_file), log_before);
  }
}

// A launch that finds the folder's program ending (stopped, then killed, before it answers)
// takes the folder over, so the launch after it hands over to the new program.
TEST_F(E2eProgram, ALaunchWhileTheProgramEndsTakesTheFolderOver) {
  ::kill(program.pid(), SIGSTOP);
  Program next(home.path());
  next.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ::kill(program.pid(), SIGKILL);
  ASSERT_TRUE(eventually([&] { return !next.main_window().empty(); })) << next.log();
  Program third(home.path());
  third.start();
  EXPECT_EQ(third.wait_exit(std::chrono::seconds(5)), std::optional<int>(0)) << third.log();
  EXPECT_EQ(tray_items({&next, &third}), 1);
  EXPECT_TRUE(next.running());
}

TEST_F(E2eProgram, ProgramsOnOtherDataFoldersRunSideBySide) {
  TempDir other_home;
  Program other(other_home.path());
  other.start();
  ASSERT_TRUE(eventually([&] { return !other.main_window().empty(); })) << other.log();
  EXPECT_TRUE(eventually([&] { return tray_items({&program, &other}) == 2; }));
  EXPECT_TRUE(other.running());
  EXPECT_TRUE(eventually([&] { return !program.main_window().empty(); }));
}

// With no session bus to ask, a launch runs as a program of its own.
TEST_F(E2eProgram, WithoutASessionBusTheProgramStillStarts) {
  TempDir bare;
  Program alone(bare.path());
  alone.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bare.path() / "no-bus").string());
  alone.start();
  EXPECT_TRUE(eventually([&] { return !alone.main_window().empty(); })) << alone.log();
  EXPECT_TRUE(alone.running());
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
