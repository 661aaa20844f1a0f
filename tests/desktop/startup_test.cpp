// The program's start-up pieces on a recording shell: the tray menu, the window and run event
// handlers, the set-up step and the shell commands through the dispatcher.
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app_config.h"
#include "app/dispatcher.h"
#include "app/run.h"
#include "app/setup.h"
#include "app/tray_menu.h"
#include "core/file_io.h"
#include "desktop/desktop_status.h"
#include "desktop_fixture.h"
#include "shell/shell.h"

namespace dravik::testing {
namespace {

// The entry counts and positions are part of the check, so adding, removing or moving a tray entry
// means changing the numbers here too.
TEST(DesktopTrayMenu, HasFourteenEntriesTwoSubmenusAndTheEightNavigationRows) {
  const std::vector<MenuEntry> menu = tray_menu_entries();
  // An ASSERT rather than an EXPECT, because the lines below index up to menu[13] and would read
  // past the end of a shorter list.
  ASSERT_EQ(menu.size(), 14u);
  std::vector<std::size_t> separators;
  // Separator positions are counted from one, while the other checks index from zero: {2, 6, 9,
  // 13} stands for menu[1], menu[5], menu[8] and menu[12]. The two submenus, menu[6] and menu[7],
  // thus fill the group between the second and third separators.
  for (std::size_t i = 0; i < menu.size(); ++i)
    if (menu[i].kind == MenuEntry::Kind::separator) separators.push_back(i + 1);
  EXPECT_EQ(separators, (std::vector<std::size_t>{2, 6, 9, 13}));
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[0].label, "Dravik");
  EXPECT_EQ(menu[3].accelerator, "CmdOrCtrl+Shift+Space");
  EXPECT_EQ(menu[9].label, "Settings\u2026");
  EXPECT_EQ(menu[13].id, "quit");
  const MenuEntry& session = menu[6];
  const MenuEntry& go_to = menu[7];
  EXPECT_EQ(session.label, "Session");
  ASSERT_EQ(session.children.size(), 4u);
  EXPECT_EQ(session.children[3].id, "stop");
  EXPECT_EQ(go_to.label, "Go To");
  // Ten children with separators at indices 3 and 6 leave eight rows that navigate, in groups of
  // three, two and three.
  ASSERT_EQ(go_to.children.size(), 10u);
  EXPECT_EQ(go_to.children[3].kind, MenuEntry::Kind::separator);
  EXPECT_EQ(go_to.children[6].kind, MenuEntry::Kind::separator);
  EXPECT_EQ(go_to.children[0].id, "nav:dashboard");
  EXPECT_EQ(go_to.children[0].label, "Sessions");
  EXPECT_EQ(go_to.children[9].id, "nav:conversations");
}

TEST(DesktopAppConfig, ReleaseBuildsHaveNoDeveloperToolsAndOnlyTheAssistantResizesItself) {
  const ShellContext context = build_context(nullptr, Automation::off);
#ifdef NDEBUG
  // Checked only in builds that define NDEBUG; a debug build makes no statement about this flag.
  EXPECT_FALSE(context.developer_tools);
#endif
  EXPECT_FALSE(context.automation);
  EXPECT_TRUE(build_context(nullptr, Automation::on).automation);
  // Both windows hold these built-ins, so a grant taken from either one fails with the name of the
  // built-in in the message.
  for (const char* builtin : {"window.is_visible", "window.start_dragging", "window.toggle_maximize",
                              "clipboard.write_text", "dialog.ask"}) {
    EXPECT_TRUE(context.grants.allows("main", builtin)) << builtin;
    EXPECT_TRUE(context.grants.allows("assistant", builtin)) << builtin;
  }
  EXPECT_TRUE(context.grants.allows("assistant", "window.set_size"));
  EXPECT_FALSE(context.grants.allows("main", "window.set_size"));
  // Grants go by window label: a label that is neither main nor assistant is refused even a
  // built-in that both of those hold.
  EXPECT_FALSE(context.grants.allows("other", "dialog.ask"));
  // The policy keeps every source to the program's own origin.
  const std::string policy = page_policy_text(context.policy, {"'sha256-x'"});
  // The whole text is compared, so a directive that is added, dropped or reordered fails here. The
  // hash passed in appears only in script-src, after 'self'; inline styles and data: images are
  // the two allowances besides it.
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

using DesktopRunEvents = DesktopFixture;

TEST_F(DesktopRunEvents, ClosesAreRefusedAndMovesMarkThePositions) {
  // The fixture's state starts with a tray host present, as the desktop_status answer further down
  // shows. The close is therefore refused and the handler hides the window itself, which keeps it
  // available for a later show.
  EXPECT_EQ(on_window_event(shell, "main", WindowEventKind::close_requested), WindowEventResponse::refuse);
  EXPECT_FALSE(shell.window("main")->visible);
  EXPECT_EQ(on_window_event(shell, "main", WindowEventKind::moved), WindowEventResponse::proceed);
  // A move only sets this flag and lets the event proceed; no file is checked for at this point.
  EXPECT_TRUE(state->geometry_dirty.load());

  RecordingShell bare;  // before set-up: no AppState
  bare.add_window("main");
  // With no AppState there is no flag to mark, and the handler must still answer proceed instead
  // of reaching for the state.
  EXPECT_EQ(on_window_event(bare, "main", WindowEventKind::resized), WindowEventResponse::proceed);
}

// Without a tray host a hidden main window could not come back: closing it quits as the tray's
// Quit does; the assistant still only hides.
TEST_F(DesktopRunEvents, WithoutATrayHostClosingTheMainWindowQuits) {
  shell.add_window("assistant");
  LogCapture log;
  // The report has to come before the closes, since the state would otherwise still say that a
  // tray host is present and main would just hide.
  note_tray_host(shell, *state, false);
  EXPECT_EQ(on_window_event(shell, "assistant", WindowEventKind::close_requested),
            WindowEventResponse::refuse);
  EXPECT_FALSE(shell.window("assistant")->visible);
  EXPECT_EQ(shell.exit_status(), std::nullopt);
  EXPECT_EQ(on_window_event(shell, "main", WindowEventKind::close_requested),
            WindowEventResponse::refuse);
  // The answer to the close is still refuse: the program ends through the shell's exit request
  // with status 0, not by letting the window close.
  EXPECT_EQ(shell.exit_status(), 0);
  // The test never saves by itself, so this file shows that quitting writes the window positions.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "window-state.json"));
  EXPECT_NE(log.text().find("[dravik] quit on closing the main window (no tray host)\n"),
            std::string::npos);
}

TEST_F(DesktopRunEvents, TheTrayHostIsFollowedAndItsAbsenceLoggedOnce) {
  LogCapture log;
  // Only changes count. The state starts at true, so the five reports make three changes: to
  // false, to true and to false again. The repeated false and the repeated true must neither log
  // nor publish.
  for (bool present : {false, false, true, true, false}) note_tray_host(shell, *state, present);
  const std::string text = log.text();
  const std::string absent =
      "[dravik] no tray host on the session bus: the tray icon is not shown; closing the main "
      "window quits Dravik\n";
  const std::size_t first = text.find(absent);
  ASSERT_NE(first, std::string::npos) << text;
  // Searching from one past the previous match finds the next copy of the line. Two must be found
  // and a third must not, which fixes the count at exactly two.
  const std::size_t second = text.find(absent, first + 1);
  ASSERT_NE(second, std::string::npos) << text;  // again only after the host had come and gone
  EXPECT_EQ(text.find(absent, second + 1), std::string::npos) << text;
  EXPECT_NE(
      text.find("[dravik] a tray host is on the session bus: closing the main window hides it\n"),
      std::string::npos);
  std::vector<std::string> published;
  // Other events may be recorded on the same shell, so the status events are picked out by name
  // and their order is kept.
  for (const auto& event : shell.events())
    if (event.name == "desktop:status") published.push_back(event.payload_json);
  EXPECT_EQ(published, (std::vector<std::string>{R"({"shortcut_problems":{},"tray_host":false})",
                                                 R"({"shortcut_problems":{},"tray_host":true})",
                                                 R"({"shortcut_problems":{},"tray_host":false})"}));
  EXPECT_FALSE(state->tray_host.load());
  // The last report was an absence, so the close follows that one and quits, although a host was
  // present in between.
  EXPECT_EQ(on_window_event(shell, "main", WindowEventKind::close_requested),
            WindowEventResponse::refuse);
  EXPECT_EQ(shell.exit_status(), 0);
}

TEST_F(DesktopRunEvents, WithATrayHostClosingTheMainWindowHidesIt) {
  note_tray_host(shell, *state, true);
  EXPECT_EQ(on_window_event(shell, "main", WindowEventKind::close_requested),
            WindowEventResponse::refuse);
  EXPECT_FALSE(shell.window("main")->visible);
  // An empty exit status means that no exit was requested, which tells hiding apart from the quit
  // that also answers refuse.
  EXPECT_EQ(shell.exit_status(), std::nullopt);
}

TEST_F(DesktopRunEvents, ReadyHidesTheAssistantAndExitSavesThenLogs) {
  // The window starts visible so that ready has something to hide; a hidden one would pass without
  // any work being done.
  shell.add_window("assistant", {.visible = true});
  on_run_event(shell, RunEventKind::ready);
  EXPECT_FALSE(shell.window("assistant")->visible);
  // The capture begins after ready, so the line found below can only come from the exit event.
  LogCapture log;
  on_run_event(shell, RunEventKind::exit);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "window-state.json"));
  EXPECT_NE(log.text().find("[dravik] exited\n"), std::string::npos);
}

// Set-up starts threads that run for the life of the process (meeting detection, the window-frame
// saver), holding the shell and its AppState as the program's do; the shell a test sets up is
// therefore kept until the process ends, reachable from here, so no thread reads a freed state.
RecordingShell& process_lifetime_shell() {
  // The vector is allocated and never deleted, so no destructor runs at process exit while
  // set-up's threads may still use a shell. Holding unique_ptrs keeps each shell at its address
  // when the vector grows, so references from earlier calls stay valid.
  static auto* kept = new std::vector<std::unique_ptr<RecordingShell>>;
  return *kept->emplace_back(std::make_unique<RecordingShell>());
}

// The set-up step against a real data folder, store file and HTTP client.
struct DesktopSetup : ::testing::Test {
  TempDir home;
  RecordingShell& shell = process_lifetime_shell();
  std::string saved_data_home;

  DesktopSetup() {
    // The value is copied into a string at once, because the setenv below may invalidate the
    // pointer that getenv returned.
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_data_home = value;
    // This must happen before setup_app, which finds its data folder through the variable. It
    // changes the whole process, hence the restore in the destructor.
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    shell.add_window("main");
  }
  ~DesktopSetup() override {
    // An empty string stands for "was not set", so a variable that was set but empty ends up
    // unset. The destructor body runs before the members are destroyed, so the variable stops
    // naming the temporary folder before that folder goes.
    if (saved_data_home.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
  }
  std::filesystem::path data_dir() const { return home.path() / "com.dravik.app"; }
};

TEST_F(DesktopSetup, BuildsTheStateTrayAndShortcutsAndLogsRefusedShortcuts) {
  std::filesystem::create_directories(data_dir());
  ASSERT_TRUE(write_file_atomically(data_dir() / "settings.json",
                                    R"({"detect_interval_secs": 0, "click_through_shortcut": "Alt+J", "hide_from_capture": true})")
                  .ok());
  // The refusal has to be in place before set-up, which is when the shortcuts are registered.
  shell.refuse_shortcut("Alt+J");
  LogCapture log;
  auto done = setup_app(shell, SetupServices{});
  ASSERT_TRUE(done.ok()) << done.error().message();
  auto state = shell.state<AppState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_dir, data_dir());
  // The stored 0 comes back as 2: out-of-range settings are corrected on loading and do not make
  // set-up fail.
  EXPECT_EQ(state->settings.copy().detect_interval_secs, 2u);
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "dravik.db"));
  EXPECT_EQ(shell.tray_visible("main"), true);
  EXPECT_EQ(shell.window("main")->content_protected, true);
  // The refused Alt+J is missing while the other shortcut, left at its default, is registered. One
  // refusal neither stops set-up nor the remaining registration; it is kept for the status text
  // checked below.
  EXPECT_EQ(shell.registered_shortcuts(), std::multiset<std::string>{"CmdOrCtrl+Shift+Space"});
  const std::string text = log.text();
  EXPECT_NE(text.find("[dravik] Dravik 1.0.3 started, pid "), std::string::npos);
  EXPECT_NE(text.find("could not register shortcut Alt+J: the shortcut is held by another program"), std::string::npos);
  EXPECT_EQ(
      desktop_status_json(*state),
      R"({"shortcut_problems":{"click_through_shortcut":"the shortcut is held by another program"},"tray_host":true})");

  // The tray's handler reaches the menu actions.
  shell.clear_calls();
  shell.menu_handler()("nav:documents");
  EXPECT_EQ(shell.events().back().payload_json, R"({"view":"documents"})");
}

// A text stored before shortcuts were checked is not grabbed: typing a space elsewhere must not
// reach Dravik.
TEST_F(DesktopSetup, AStoredShortcutWithoutAModifierIsNotGrabbed) {
  std::filesystem::create_directories(data_dir());
  ASSERT_TRUE(write_file_atomically(data_dir() / "settings.json",
                                    R"({"shortcut": "Space", "detect_meetings": false})")
                  .ok());
  ASSERT_TRUE(setup_app(shell, SetupServices{}).ok());
  // The stored text was for the other shortcut, so the click-through shortcut keeps its default
  // and is the only one registered.
  EXPECT_EQ(shell.registered_shortcuts(), std::multiset<std::string>{"CmdOrCtrl+Shift+K"});
  // The opening quote in the searched text matters: without it, the end of
  // "click_through_shortcut" would match as well.
  EXPECT_NE(desktop_status_json(*shell.state<AppState>())
                .find(R"("shortcut":"The shortcut Space needs Ctrl, Alt or Super)"),
            std::string::npos);
}

TEST_F(DesktopSetup, AStoreThatCannotBeOpenedEndsSetUpBeforeTheTray) {
  // A folder at the file's path makes opening fail whatever rights the test runs with, and
  // creating it also creates the data folder above it.
  std::filesystem::create_directories(data_dir() / "dravik.db");  // a folder where the file goes
  auto done = setup_app(shell, SetupServices{});
  EXPECT_FALSE(done.ok());
  EXPECT_FALSE(shell.tray_exists("main"));
}

using DesktopShellCommands = DesktopFixture;

// Calls a command through the real dispatcher and returns (ok, text).
std::pair<bool, std::string> call(Shell& shell, std::shared_ptr<AppState> state, const std::string& command, Json args) {
  Dispatcher dispatcher(shell, build_command_table(), [state] { return state; });
  // This text survives only if no reply comes, so a silent command shows up as "<unanswered>" in
  // the comparison.
  std::pair<bool, std::string> answer{false, "<unanswered>"};
  // The reply writes to a local by reference, so this helper fits only commands that answer before
  // invoke returns. The first field names main as the calling window.
  InvokeMessage message{"main", command, std::move(args),
                        ReplyChannel([&](bool ok, std::string text) { answer = {ok, std::move(text)}; })};
  // True means the message was taken up, not that the command succeeded: the badly typed argument
  // below also passes here and then answers with ok false.
  EXPECT_TRUE(dispatcher.invoke(message)) << command;
  return answer;
}

TEST_F(DesktopShellCommands, AnswerThroughTheDispatcher) {
  using Answer = std::pair<bool, std::string>;
  EXPECT_EQ(call(shell, state, "assistant_click_through_get", Json::object()), (Answer{true, "false"}));
  EXPECT_EQ(call(shell, state, "assistant_click_through_set", Json{{"on", true}}), (Answer{true, "null"}));
  EXPECT_EQ(call(shell, state, "assistant_click_through_get", Json::object()), (Answer{true, "true"}));
  // The string "yes" is not converted to a boolean; the error names both the argument and the
  // command.
  auto bad = call(shell, state, "assistant_click_through_set", Json{{"on", "yes"}});
  EXPECT_FALSE(bad.first);
  EXPECT_NE(bad.second.find("invalid args `on` for command `assistant_click_through_set`"), std::string::npos) << bad.second;
  EXPECT_EQ(call(shell, state, "assistant_reset_position", Json::object()), (Answer{false, "Floating assistant not found"}));
  EXPECT_EQ(call(shell, state, "show_main", Json::object()), (Answer{true, "null"}));
  shell.add_window("assistant");
  EXPECT_EQ(call(shell, state, "toggle_assistant", Json::object()), (Answer{true, "null"}));
  EXPECT_FALSE(shell.window("assistant")->visible);
  EXPECT_EQ(call(shell, state, "assistant_reset_position", Json::object()), (Answer{true, "null"}));
  EXPECT_EQ(call(shell, state, "desktop_status", Json::object()),
            (Answer{true, R"({"shortcut_problems":{},"tray_host":true})"}));
  // Quitting comes last, and like the other commands without a result it answers "null".
  EXPECT_EQ(call(shell, state, "app_quit", Json::object()), (Answer{true, "null"}));
  EXPECT_EQ(shell.exit_status(), 0);
}

}  // namespace
}  // namespace dravik::testing
