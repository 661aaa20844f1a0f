#include "desktop/menu_handler.h"

#include <atomic>

#include "desktop_fixture.h"
#include "shell/shell.h"

namespace dravik::testing {
namespace {

using Events = std::vector<RecordingShell::Event>;

// The services count stops and record addresses instead of acting. The counter is atomic because
// the "stop" item raises it from another thread. The address is copied into a string, since the
// view passed in need not outlive the call.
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
    // The events are compared as a whole list below, so every pick has to start from an empty
    // record.
    shell.clear_calls();
    pick(c.id);
    EXPECT_EQ(shell.events(), (Events{{"main", "nav", std::string(R"({"view":")") + c.view + "\"}"}})) << c.id;
    EXPECT_TRUE(contains(shell.calls(), "show main")) << c.id;
  }
}

TEST_F(DesktopMenu, AboutOpensTheSettingsThenItsSection) {
  pick("about");
  // Order matters here, the view first and then the section. The section's payload is a JSON
  // string, so its quotes are part of the text.
  EXPECT_EQ(shell.events(), (Events{{"main", "nav", R"({"view":"settings"})"}, {"main", "settings:section", "\"about\""}}));
}

TEST_F(DesktopMenu, UnknownIdsAndTheHeaderDoNothing) {
  // Ids are matched exactly: a capital letter, a trailing space or newline, or a nav: prefix with
  // no known view is enough for nothing to happen.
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
  // The pick may return before the counter goes up, so the test polls for it.
  EXPECT_TRUE(eventually([&] { return stops.load() == 1; }));
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(DesktopMenu, HelpOpensTheContactPageAndDropsItsError) {
  // The opener in services returns an error each time, so this pick goes through the failure path.
  pick("help");
  EXPECT_EQ(opened, std::vector<std::string>{"https://dravik.app/contact"});
}

TEST_F(DesktopMenu, ClickThroughAndAssistantItemsTurnThingsOver) {
  // No assistant window exists yet, so the flag turns over without one. The window added
  // afterwards starts out visible, and one toggle hides it.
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
  // No setting has been changed, so this is the default click-through shortcut.
  on_global_shortcut(shell, *state, parsed("Ctrl+Shift+K"), ShortcutState::pressed);
  EXPECT_TRUE(state->click_through.load());
  EXPECT_TRUE(shell.window("assistant")->visible);

  // The release is ignored and the press acts, so one keystroke toggles once.
  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::released);
  EXPECT_TRUE(shell.window("assistant")->visible);
  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::pressed);
  EXPECT_FALSE(shell.window("assistant")->visible);

  // Same accelerator for both: click-through wins.
  set([](Settings& s) { s.click_through_shortcut = "CmdOrCtrl+Shift+Space"; });
  // Click-through was on since the first press and now goes off, while the assistant stays hidden
  // as the previous press left it.
  on_global_shortcut(shell, *state, parsed("CmdOrCtrl+Shift+Space"), ShortcutState::pressed);
  EXPECT_FALSE(state->click_through.load());
  EXPECT_FALSE(shell.window("assistant")->visible);

  // A blank or unparsable click-through shortcut never matches.
  for (const char* setting : {"  ", "Hyper+K"}) {
    set([&](Settings& s) { s.click_through_shortcut = setting; });
    // Each press turns the window over, so the expected state differs from one round to the next
    // and is compared with the state just before.
    const bool before = shell.window("assistant")->visible;
    on_global_shortcut(shell, *state, parsed("Ctrl+Shift+K"), ShortcutState::pressed);
    EXPECT_NE(shell.window("assistant")->visible, before) << setting;
  }
}

TEST(DesktopShortcutRefusal, AGlobalShortcutNeedsCtrlAltOrSuper) {
  const char* accepted[] = {"CmdOrCtrl+Shift+Space", "Ctrl+K", "Alt+J", "Super+Space",
                            "Shift+Alt+F5",          "  ",     ""};
  for (const char* text : accepted) EXPECT_EQ(shortcut_refusal(text), "") << text;
  struct Case {
    const char* text;
    const char* sentence;
  };
  const Case refused[] = {
      {"Space",
       "The shortcut Space needs Ctrl, Alt or Super (Shift alone is not enough): without one, "
       "typing in "
       "other programs would set it off."},
      {"A",
       "The shortcut A needs Ctrl, Alt or Super (Shift alone is not enough): without one, typing "
       "in other "
       "programs would set it off."},
      {"Shift+A",
       "The shortcut Shift+A needs Ctrl, Alt or Super (Shift alone is not enough): without one, "
       "typing "
       "in other programs would set it off."},
      {"F5",
       "The shortcut F5 needs Ctrl, Alt or Super (Shift alone is not enough): without one, typing "
       "in other "
       "programs would set it off."},
      {"Hyper+K", "The shortcut \"Hyper+K\" has an unknown key \"Hyper\"."},
  };
  for (const Case& c : refused) EXPECT_EQ(shortcut_refusal(c.text), c.sentence) << c.text;
}

// The new grab is held before the old one goes; a change that is not stored leaves the old
// grabs as they were.
struct DesktopShortcutChange : DesktopFixture {
  Settings old_settings = default_settings();

  DesktopShortcutChange() {
    EXPECT_TRUE(shell.register_shortcut(old_settings.shortcut).ok());
    EXPECT_TRUE(shell.register_shortcut(old_settings.click_through_shortcut).ok());
    shell.clear_calls();
  }
  Settings with(const char* shortcut, const char* click_through) const {
    Settings next = default_settings();
    next.shortcut = shortcut;
    next.click_through_shortcut = click_through;
    return next;
  }
};

TEST_F(DesktopShortcutChange, CommitSwapsTheGrabsNewFirst) {
  struct Case {
    const char* shortcut;
    const char* click_through;
    std::vector<std::string> calls;
    std::multiset<std::string> held;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space",
       "CmdOrCtrl+Shift+K",
       {},
       {"CmdOrCtrl+Shift+K", "CmdOrCtrl+Shift+Space"}},
      {"  ",
       "CmdOrCtrl+Shift+K",
       {"unregister_shortcut CmdOrCtrl+Shift+Space"},
       {"CmdOrCtrl+Shift+K"}},
      {"Alt+J",
       "CmdOrCtrl+Shift+K",
       {"register_shortcut Alt+J", "unregister_shortcut CmdOrCtrl+Shift+Space"},
       {"Alt+J", "CmdOrCtrl+Shift+K"}},
      // The two may trade places: each is checked against the other's new text.
      {"CmdOrCtrl+Shift+K",
       "CmdOrCtrl+Shift+Space",
       {"register_shortcut CmdOrCtrl+Shift+K", "register_shortcut CmdOrCtrl+Shift+Space",
        "unregister_shortcut CmdOrCtrl+Shift+Space", "unregister_shortcut CmdOrCtrl+Shift+K"},
       {"CmdOrCtrl+Shift+K", "CmdOrCtrl+Shift+Space"}},
  };
  for (const Case& c : cases) {
    shell.clear_calls();
    auto change =
        ShortcutChange::begin(shell, *state, old_settings, with(c.shortcut, c.click_through));
    ASSERT_TRUE(change.ok()) << c.shortcut << ": " << change.error().message();
    change.value().commit();
    EXPECT_EQ(shell.calls(), c.calls) << c.shortcut;
    EXPECT_EQ(shell.registered_shortcuts(), c.held) << c.shortcut;
    // Back to the defaults for the next case.
    auto back =
        ShortcutChange::begin(shell, *state, with(c.shortcut, c.click_through), old_settings);
    ASSERT_TRUE(back.ok()) << back.error().message();
    back.value().commit();
  }
}

TEST_F(DesktopShortcutChange, ARefusedOrUnstoredChangeKeepsTheOldGrabs) {
  shell.refuse_shortcut("Alt+H");
  struct Case {
    const char* shortcut;
    const char* click_through;
    const char* sentence;
  };
  const Case cases[] = {
      {"Space", "CmdOrCtrl+Shift+K",
       "The shortcut Space needs Ctrl, Alt or Super (Shift alone is not enough): without one, "
       "typing in other "
       "programs would set it off. The old shortcut stays."},
      {"Ctrl+Shift+K", "CmdOrCtrl+Shift+K",
       "The shortcut Ctrl+Shift+K is already the click-through shortcut; choose another. The old "
       "shortcut stays."},
      {"CmdOrCtrl+Shift+Space", "Shift+Ctrl+Space",
       "The shortcut Shift+Ctrl+Space is already the shortcut of the floating assistant; choose "
       "another. The old "
       "shortcut stays."},
      {"Alt+H", "CmdOrCtrl+Shift+K",
       "The shortcut Alt+H could not be registered, so the old one stays: the shortcut is held by "
       "another program"},
      // The first new grab is let go again when the second cannot be had.
      {"Alt+J", "Alt+H",
       "The shortcut Alt+H could not be registered, so the old one stays: the shortcut is held by "
       "another program"},
  };
  const std::multiset<std::string> before{"CmdOrCtrl+Shift+K", "CmdOrCtrl+Shift+Space"};
  for (const Case& c : cases) {
    auto change =
        ShortcutChange::begin(shell, *state, old_settings, with(c.shortcut, c.click_through));
    ASSERT_FALSE(change.ok()) << c.shortcut;
    EXPECT_EQ(change.error().message(), c.sentence);
    EXPECT_EQ(shell.registered_shortcuts(), before) << c.shortcut;
  }
  {
    auto unstored = ShortcutChange::begin(shell, *state, old_settings, with("Alt+J", "Alt+L"));
    ASSERT_TRUE(unstored.ok());
    EXPECT_EQ(shell.registered_shortcuts(),
              (std::multiset<std::string>{"Alt+J", "Alt+L", "CmdOrCtrl+Shift+K",
                                          "CmdOrCtrl+Shift+Space"}));
  }
  EXPECT_EQ(shell.registered_shortcuts(), before);
}

// An unchanged text is not checked again, so a record stored before the checks can still be
// saved with other changes.
TEST_F(DesktopShortcutChange, UnchangedTextsAreLeftAlone) {
  const Settings stored = with("Space", "Space");
  auto change = ShortcutChange::begin(shell, *state, stored, with("Space", "Space"));
  ASSERT_TRUE(change.ok()) << change.error().message();
  change.value().commit();
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(DesktopShortcutChange, AHeldTextTakesItsNoticeAway) {
  set([](Settings&) {});
  state->shortcut_problems.with([](auto& problems) {
    problems["shortcut"] =
        "The shortcut CmdOrCtrl+Shift+Space is already taken by another program.";
    problems["click_through_shortcut"] =
        "The shortcut CmdOrCtrl+Shift+K is already taken by another program.";
  });
  auto change =
      ShortcutChange::begin(shell, *state, old_settings, with("Alt+J", "CmdOrCtrl+Shift+K"));
  ASSERT_TRUE(change.ok());
  change.value().commit();
  EXPECT_EQ(
      shell.events(),
      (Events{
          {"*", "desktop:status",
           R"({"shortcut_problems":{"click_through_shortcut":"The shortcut CmdOrCtrl+Shift+K is already )"
           R"(taken by another program."},"tray_host":true})"}}));
}

}  // namespace
}  // namespace dravik::testing
