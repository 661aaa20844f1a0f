#include "desktop/menu_handler.h"

#include <atomic>

#include "desktop_fixture.h"
#include "shell/shell.h"

namespace dravik::testing {
namespace {

using Events = std::vector<RecordingShell::Event>;

struct DesktopMenu : DesktopFixture {
  std::atomic<int> stops{0};
  std::vector<std::string> opened;
  MenuServices services{[this] { ++stops; },
                        [this](std::string_view url) -> Result<void> {
                          opened.emplace_back(url);
                          return make_error("no browser");
                        }};
  void pick(std::string_view id) { on_menu_event(shell, *state, services, id); }
};

TEST_F(DesktopMenu, NavigationItemsShowMainOnTheirView) {
  struct Case {
    const char* id;
    const char* view;
  };
  const Case cases[] = {
      {"nav:dashboard", "dashboard"},       {"nav:meeting", "meeting"},     {"session:meeting", "meeting"},
      {"nav:interview", "interview"},       {"session:interview", "interview"}, {"nav:documents", "documents"},
      {"nav:workspace", "workspace"},       {"nav:meetings", "meetings"},   {"nav:interviews", "interviews"},
      {"nav:conversations", "conversations"}, {"nav:settings", "settings"},
  };
  for (const Case& c : cases) {
    shell.clear_calls();
    pick(c.id);
    EXPECT_EQ(shell.events(), (Events{{"main", "nav", std::string(R"({"view":")") + c.view + "\"}"}})) << c.id;
    EXPECT_TRUE(contains(shell.calls(), "show main")) << c.id;
  }
}

TEST_F(DesktopMenu, AboutOpensTheSettingsThenItsSection) {
  pick("about");
  EXPECT_EQ(shell.events(), (Events{{"main", "nav", R"({"view":"settings"})"}, {"main", "settings:section", "\"about\""}}));
}

TEST_F(DesktopMenu, UnknownIdsAndTheHeaderDoNothing) {
  for (const char* id : {"header", "", "Show", "nav:", "nav:unknown", "quit ", "stop\n"}) pick(id);
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_EQ(stops.load(), 0);
}

// The capture's stop belongs to the quit itself, which a signal takes as well.
TEST_F(DesktopMenu, QuitSavesThePositionsAndExitsZeroLeavingTheCaptureToTheQuit) {
  LogCapture log;
  pick("quit");
  EXPECT_EQ(stops.load(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "window-state.json"));
  EXPECT_EQ(shell.exit_status(), 0);
  EXPECT_NE(log.text().find("[dravik] quit from the menu bar\n"), std::string::npos);
}

TEST_F(DesktopMenu, StopRunsOnAThreadOfItsOwn) {
  pick("stop");
  EXPECT_TRUE(eventually([&] { return stops.load() == 1; }));
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(DesktopMenu, HelpOpensTheContactPageAndDropsItsError) {
  pick("help");
  EXPECT_EQ(opened, std::vector<std::string>{"https://dravik.app/contact"});
}

TEST_F(DesktopMenu, ClickThroughAndAssistantItemsTurnThingsOver) {
  pick("clickthrough");
  EXPECT_TRUE(state->click_through.load());
  pick("clickthrough");
  EXPECT_FALSE(state->click_through.load());
  shell.add_window("assistant");
  pick("assistant");
  EXPECT_FALSE(shell.window("assistant")->visible);
}

using DesktopShortcuts = DesktopFixture;

Accelerator parsed(const char* text) { return parse_accelerator(text).value(); }

TEST_F(DesktopShortcuts, TheClickThroughShortcutTurnsClickThroughOverAndAnyOtherTogglesTheAssistant) {
  shell.add_window("assistant");
  on_global_shortcut(shell, *state, parsed("Ctrl+Shift+K"), ShortcutState::pressed);
  EXPECT_TRUE(state->click_through.load());
  EXPECT_TRUE(shell.window("assistant")->visible);

  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::released);
  EXPECT_TRUE(shell.window("assistant")->visible);
  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::pressed);
  EXPECT_FALSE(shell.window("assistant")->visible);

  // Same accelerator for both: click-through wins.
  set([](Settings& s) { s.click_through_shortcut = "CmdOrCtrl+Shift+Space"; });
  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::pressed);
  EXPECT_FALSE(state->click_through.load());
  EXPECT_FALSE(shell.window("assistant")->visible);

  // A blank or unparsable click-through shortcut never matches.
  for (const char* setting : {"  ", "Hyper+K"}) {
    set([&](Settings& s) { s.click_through_shortcut = setting; });
    const bool before = shell.window("assistant")->visible;
    on_global_shortcut(shell, *state, parsed("Ctrl+Shift+K"), ShortcutState::pressed);
    EXPECT_NE(shell.window("assistant")->visible, before) << setting;
  }
}

using DesktopReregister = DesktopFixture;

TEST_F(DesktopReregister, SwapsTheAcceleratorOrReportsTheRefusal) {
  ASSERT_TRUE(shell.register_shortcut("CmdOrCtrl+Shift+Space").ok());
  shell.clear_calls();
  EXPECT_TRUE(reregister_shortcut(shell, "CmdOrCtrl+Shift+Space", "CmdOrCtrl+Shift+Space").ok());
  EXPECT_TRUE(shell.calls().empty());

  EXPECT_TRUE(reregister_shortcut(shell, "CmdOrCtrl+Shift+Space", "  ").ok());
  EXPECT_EQ(shell.calls(), std::vector<std::string>{"unregister_shortcut CmdOrCtrl+Shift+Space"});

  EXPECT_TRUE(reregister_shortcut(shell, "  ", " Alt+J").ok());  // old not registered: ignored
  EXPECT_EQ(shell.registered_shortcuts(), std::multiset<std::string>{" Alt+J"});

  shell.refuse_shortcut("Alt+H");
  auto refused = reregister_shortcut(shell, " Alt+J", "Alt+H");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Settings saved, but the shortcut Alt+H could not be registered: the shortcut is held by another program");
  EXPECT_TRUE(shell.registered_shortcuts().empty());
}

}  // namespace
}  // namespace dravik::testing
