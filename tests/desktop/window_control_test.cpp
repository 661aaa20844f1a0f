/*
 * Checks how the assistant and main windows are shown, hidden, created, placed and protected from
 * capture, using a shell that records each request as a line of text. Most tests prepare windows
 * and settings, call one function and compare the recorded lines, so the order of requests is part
 * of what is checked. The settings and AppState decide which steps are sent, while the shell can
 * be told to fail a window or a single query. Flags such as click-through live in the state and
 * not in the window, so they can be set before the assistant exists and are applied when it is
 * created.
 */
#include "desktop/window_control.h"

#include "desktop_fixture.h"
#include "shell/shell.h"

namespace dravik::testing {
namespace {

using Calls = std::vector<std::string>;
using DesktopWindowControl = DesktopFixture;

TEST_F(DesktopWindowControl, ShowingTheAssistantFollowsItsSettingsAndMainAlwaysTakesFocus) {
  shell.add_window("assistant", {.visible = false, .minimized = true});
  set([](Settings& s) {
    // With focus off the last step is left out, but always-on-top is sent even when off, so a
    // window that was on top earlier does not stay there.
    s.assistant_focus_on_show = false;
    s.assistant_always_on_top = false;
  });
  show_window(shell, *state, "assistant");
  EXPECT_EQ(shell.calls(), (Calls{"unminimize assistant", "show assistant", "set_always_on_top assistant off"}));

  shell.clear_calls();
  set([](Settings& s) { s.assistant_focus_on_show = true; s.assistant_always_on_top = true; });
  show_window(shell, *state, "assistant");
  EXPECT_EQ(shell.calls(),
            (Calls{"unminimize assistant", "show assistant", "set_always_on_top assistant on", "set_focus assistant"}));

  shell.clear_calls();
  show_window(shell, *state, "main");
  // Main gets neither of the assistant's settings: no always-on-top request is sent, and focus is
  // requested although nothing here asks for it.
  EXPECT_EQ(shell.calls(), (Calls{"unminimize main", "show main", "set_focus main"}));

  shell.clear_calls();
  // A label without a window produces no request at all.
  show_window(shell, *state, "nowhere");
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(DesktopWindowControl, FailedStepsOfShowAreDroppedAndTheRestStillSent) {
  shell.add_window("assistant");
  // Failing requests are still recorded, so the list below shows that each step was tried after
  // the one before it had failed.
  shell.fail_window("assistant");
  LogCapture log;
  show_window(shell, *state, "assistant");
  EXPECT_EQ(shell.calls(),
            (Calls{"unminimize assistant", "show assistant", "set_always_on_top assistant on", "set_focus assistant"}));
  EXPECT_EQ(log.text(), "");
}

TEST_F(DesktopWindowControl, ToggleHidesOnlyAVisibleUnminimizedWindow) {
  struct Case {
    RecordingShell::Window window;
    const char* failing_query;  // or none
    bool hides;
  };
  // The failing queries do not fall the same way. If the workspace cannot be told, the window
  // counts as being here and is hidden; if visibility or the minimized state cannot be told, it is
  // shown. A wrong guess thus never hides a window whose visibility is unknown.
  const Case cases[] = {
      {{.visible = true, .minimized = false}, nullptr, true},
      {{.visible = true, .minimized = true}, nullptr, false},
      // Shown on another workspace is out of sight: the press brings it here.
      {{.visible = true, .minimized = false, .other_workspace = true}, nullptr, false},
      {{.visible = true, .minimized = false}, "is_on_current_workspace", true},
      {{.visible = false, .minimized = false}, nullptr, false},
      // A window that cannot be asked is shown, never hidden.
      {{.visible = true, .minimized = false}, "is_minimized", false},
      {{.visible = true, .minimized = false}, "is_visible", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "visible " << c.window.visible << ", minimized " << c.window.minimized
                 << ", failing " << (c.failing_query ? c.failing_query : "none"));
    // A new shell for each row, since the toggle changes the window and the recorded calls. The
    // fixture's state is shared by the rows.
    RecordingShell own;
    own.add_window("main");
    own.add_window("assistant", c.window);
    if (c.failing_query) own.fail_request("assistant", c.failing_query);
    toggle_window(own, *state, "assistant");
    if (c.hides) {
      // Hiding is the only entry: the queries that led to it are not recorded as calls.
      EXPECT_EQ(own.calls(), Calls{"hide assistant"});
    } else {
      EXPECT_TRUE(contains(own.calls(), "show assistant"));
      EXPECT_FALSE(contains(own.calls(), "hide assistant"));
      // Showing must also undo the minimized state, which matters for the row that starts
      // minimized.
      EXPECT_FALSE(own.window("assistant")->minimized);
    }
  }
}

TEST_F(DesktopWindowControl, ToggleBeforeTheAssistantExistsCreatesAndShowsItOnAThread) {
  set([](Settings& s) { s.hide_from_capture = true; });
  toggle_window(shell, *state, "assistant");
  // Focus is the thread's last step; after it the thread no longer touches the fixture.
  ASSERT_TRUE(eventually([&] { return contains(shell.calls(), "set_focus assistant"); }));
  // One copy is taken so that the size check and the indexing below look at the same list.
  const Calls calls = shell.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "create_window assistant");
  // Protection comes directly after creation and so before any show, because a window shown first
  // could be captured for a moment.
  EXPECT_EQ(calls[1], "set_content_protected assistant on");
  EXPECT_TRUE(shell.window("assistant")->visible);
}

TEST_F(DesktopWindowControl, ClickThroughTurnedOnBeforeTheAssistantExistsHoldsForTheNewWindow) {
  LogCapture log;
  set_click_through(shell, *state, true);
  EXPECT_TRUE(state->click_through.load());
  // The event goes to "*", not to one window, and is sent although there is no assistant yet.
  EXPECT_EQ(shell.events(), (std::vector<RecordingShell::Event>{{"*", "assistant:click-through", "true"}}));
  EXPECT_NE(log.text().find("[dravik] click-through on\n"), std::string::npos);

  // Creation reads the flag kept in the state; without that, the new window would take clicks
  // while the state says click-through is on.
  create_assistant_window(shell, *state);
  ASSERT_TRUE(shell.window("assistant"));
  EXPECT_TRUE(shell.window("assistant")->ignore_cursor);
}

TEST_F(DesktopWindowControl, ARefusedClickThroughKeepsTheFlagAndSaysNothingMore) {
  shell.add_window("assistant");
  shell.fail_window("assistant");
  LogCapture log;
  set_click_through(shell, *state, true);
  // The flag holds what was asked for, even though the window refused. The event and the "on" line
  // are held back, so listeners are not told of a change that did not happen.
  EXPECT_TRUE(state->click_through.load());
  EXPECT_TRUE(shell.events().empty());
  const std::string text = log.text();
  EXPECT_NE(text.find("could not change click-through: set_ignore_cursor_events failed for assistant"), std::string::npos);
  EXPECT_EQ(text.find("click-through on"), std::string::npos);
}

TEST_F(DesktopWindowControl, AlwaysOnTopReachesOnlyAVisibleAssistant) {
  Settings settings = default_settings();
  settings.assistant_always_on_top = false;
  apply_always_on_top(shell, settings);  // no assistant
  shell.add_window("assistant", {.visible = false});
  // A hidden assistant gets nothing now; show_window sends the setting each time it shows the
  // window.
  apply_always_on_top(shell, settings);
  EXPECT_TRUE(shell.calls().empty());
  shell.remove_window("assistant");
  shell.add_window("assistant", {.visible = true, .always_on_top = true});
  apply_always_on_top(shell, settings);
  EXPECT_EQ(shell.calls(), Calls{"set_always_on_top assistant off"});
}

TEST_F(DesktopWindowControl, ResetCentresTheAssistantEightPercentBelowTheTop) {
  struct Case {
    Monitor monitor;
    std::uint32_t outer_width;
    Position expected;
  };
  // x is the monitor's x plus half the spare width, y is its y plus 8% of its height. For the
  // second row, (1920 - 621) / 2 is cut to 649 before -1920 is added, giving -1271, and 86.4 is
  // cut to 86. The monitor's scale has no effect. In the last row x wraps past the 32-bit limit
  // while y stops at 2147483647.
  const Case cases[] = {
      {{0, 0, 1920, 1080, 1}, 620, {650, 86}},
      {{-1920, 0, 1920, 1080, 1}, 621, {-1271, 86}},
      {{0, 0, 1920, 1080, 1}, 2000, {-40, 86}},     // wider than the monitor
      {{0, 0, 1920, 1080, 1}, 2001, {-40, 86}},     // truncated toward zero
      {{100, -1080, 2560, 1440, 2}, 620, {1070, -965}},
      {{2147483000, 2147483000, 4000, 100000, 1}, 0, {-2147482296, 2147483647}},
  };
  for (const Case& c : cases) {
    // The window's height plays no part in the expected places, so one value serves all rows.
    const Position got = assistant_reset_target(c.monitor, Size{c.outer_width, 600});
    EXPECT_EQ(got, c.expected) << c.monitor.x << "," << c.monitor.y << " " << c.monitor.width << " w" << c.outer_width;
  }

  auto missing = reset_assistant_position(shell);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Floating assistant not found");

  shell.add_window("assistant", {.outer = {620, 600}});
  ASSERT_TRUE(reset_assistant_position(shell).ok());
  EXPECT_EQ(shell.window("assistant")->position, (Position{650, 86}));

  // With the window present but no monitor, the error is a different one, so callers can tell the
  // two cases apart.
  shell.set_primary_monitor(std::nullopt);
  auto screenless = reset_assistant_position(shell);
  ASSERT_FALSE(screenless.ok());
  EXPECT_EQ(screenless.error().message(), "No screen found");
}

TEST_F(DesktopWindowControl, CapturePrivacyGoesToEachExistingWindowAndLogsFailures) {
  apply_capture_privacy(shell, true);
  EXPECT_EQ(shell.calls(), Calls{"set_content_protected main on"});
  shell.add_window("assistant");
  // Main is made to fail because it is asked first; the assistant's request below shows that the
  // loop goes on after a failure.
  shell.fail_window("main");
  shell.clear_calls();
  LogCapture log;
  apply_capture_privacy(shell, false);
  EXPECT_EQ(shell.calls(), (Calls{"set_content_protected main off", "set_content_protected assistant off"}));
  EXPECT_NE(log.text().find("could not change capture privacy for main: set_content_protected failed for main"),
            std::string::npos);
}

TEST_F(DesktopWindowControl, TrayIconStaysVisibleWhileACaptureRuns) {
  apply_tray_icon_visibility(shell, *state, false);  // no tray yet: nothing
  EXPECT_TRUE(shell.calls().empty());
  ASSERT_TRUE(shell.create_tray(TrayConfig{}, nullptr).ok());
  apply_tray_icon_visibility(shell, *state, false);
  EXPECT_EQ(shell.tray_visible("main"), false);
  // Any non-empty session counts; its type is never looked into.
  auto token = std::make_shared<int>(0);
  // The aliasing constructor shares ownership of the int but stores its address as a session
  // pointer. The pointer is non-null, and releasing it frees an int without running a
  // CaptureSession destructor. It must never be dereferenced.
  state->capture.with([&](std::shared_ptr<CaptureSession>& s) {
    s = std::shared_ptr<CaptureSession>(token, reinterpret_cast<CaptureSession*>(token.get()));
  });
  // The caller again asks for a hidden icon; the running capture overrides the request.
  apply_tray_icon_visibility(shell, *state, false);
  EXPECT_EQ(shell.tray_visible("main"), true);
}

// "Stop Audio Capture" can be picked exactly while a capture runs.
TEST_F(DesktopWindowControl, TheTraysStopItemFollowsTheCapture) {
  ASSERT_TRUE(shell.create_tray(TrayConfig{}, nullptr).ok());
  apply_tray_icon_visibility(shell, *state, true);
  EXPECT_EQ(shell.tray_items_enabled(), (std::map<std::string, bool>{{"stop", false}}));
  auto token = std::make_shared<int>(0);
  state->capture.with([&](std::shared_ptr<CaptureSession>& s) {
    s = std::shared_ptr<CaptureSession>(token, reinterpret_cast<CaptureSession*>(token.get()));
  });
  // The item changes only when this function is called, so it has to be called again after a
  // capture starts or ends.
  apply_tray_icon_visibility(shell, *state, true);
  EXPECT_EQ(shell.tray_items_enabled(), (std::map<std::string, bool>{{"stop", true}}));
  state->capture.with([](std::shared_ptr<CaptureSession>& s) { s.reset(); });
  apply_tray_icon_visibility(shell, *state, true);
  EXPECT_EQ(shell.tray_items_enabled(), (std::map<std::string, bool>{{"stop", false}}));
}

// With no saved frame the window manager alone would place it, possibly partly below the
// screen; it starts where a reset puts it.
TEST_F(DesktopWindowControl, ANewAssistantWithoutASavedFrameStartsAtTheResetPlace) {
  create_assistant_window(shell, *state);
  ASSERT_TRUE(shell.window("assistant"));
  EXPECT_EQ(shell.window("assistant")->position,
            (Position{560, 86}));  // outer 800 wide on 1920 x 1080
}

TEST_F(DesktopWindowControl, ShowViewSendsNavToMainOnly) {
  show_view(shell, *state, "settings");
  // The event is addressed to main alone and not to "*", so the assistant does not change its
  // view.
  EXPECT_EQ(shell.events(), (std::vector<RecordingShell::Event>{{"main", "nav", R"({"view":"settings"})"}}));
  EXPECT_TRUE(contains(shell.calls(), "set_focus main"));
}

}  // namespace
}  // namespace dravik::testing
