#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/invocation.h"
#include "shell/shell.h"
#include "shell/shell_context.h"

namespace dravik {

// The event every page gets as the program quits; its answer comes once the page's pending
// writes have ended. run() waits at most kQuitSaveWait for the answers.
inline constexpr std::string_view kQuitEvent = "app:quit";
inline constexpr std::chrono::milliseconds kQuitSaveWait{1000};

enum class WindowEventKind { moved, resized, close_requested, focused, other };
enum class RunEventKind { ready, exit };

// Decides what happens after a window event; only a close can be refused.
enum class WindowEventResponse { proceed, refuse };

// Work a quit waits for besides the pages' saves, such as a capture's stop. It runs on a thread
// of its own while the loop keeps serving, for at most `limit`; then the quit goes on without
// it, and the diagnostic log names `what`.
struct QuitWork {
  std::function<void(Shell&)> run;
  std::string what;
  std::chrono::milliseconds limit{10000};
};

struct ShellHooks {
  // Runs once on the main thread when the loop is ready; an error ends the program.
  std::function<Result<void>(Shell&)> setup;
  std::function<WindowEventResponse(Shell&, std::string_view label, WindowEventKind)> on_window_event;
  std::function<void(Shell&, RunEventKind)> on_run_event;
  CommandHandler on_command;
  QuitWork before_exit;
  // Whether a tray host (an org.kde.StatusNotifierWatcher) is on the session bus: once after
  // the start, then at every change; main thread. No session bus counts as none.
  std::function<void(Shell&, bool present)> on_tray_host;
};

// The shell on GTK 3 and WebKitGTK under X11: one GtkWindow with one WebKitWebView per label,
// pages served from dravik://localhost/ out of the embedded assets, a script-message bridge,
// an indicator tray icon and root-window key grabs. Built and run on the main thread; the
// Shell calls may come from any thread.
class GtkShell final : public Shell {
 public:
  // Initialises GTK (X11 only) on the calling thread, which becomes the main thread.
  static Result<std::unique_ptr<GtkShell>> create(ShellContext context, ShellHooks hooks);
  ~GtkShell() override;

  // Creates the configured windows, runs the set-up hook and delivers ready. Main thread.
  Result<void> start();
  // start(), then run_until_quit().
  int run();
  // The loop until exit() or a quit signal (see block_quit_signals), then the quit: the
  // before-exit work and the pages' saves together, then the exit event; returns the status.
  // Main thread.
  int run_until_quit();
  // Sends kQuitEvent to every window's page and iterates the loop until each page's answer (the
  // promise its listeners returned) has settled or `limit` has passed; false when a page had not
  // answered. A page without a listener answers at once; one that never loaded holds the quit
  // only up to the limit. Main thread.
  bool ask_pages_to_save(std::chrono::milliseconds limit);
  // Iterates the loop until done() holds or the time runs out; for tests. Main thread.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // True from the moment a quit was asked for (exit()), before the loop has ended. Any thread.
  bool quitting() const;
  // The WebKitWebView of a window, or null; for tests. Main thread.
  void* web_view(std::string_view label);

  bool window_exists(std::string_view label) override;
  std::optional<WindowConfig> window_config(std::string_view label) override;
  Result<void> create_window(const WindowConfig& config) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> set_focus(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<bool> is_minimized(std::string_view label) override;
  Result<bool> is_on_current_workspace(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on) override;
  Result<void> set_ignore_cursor_events(std::string_view label, bool on) override;
  Result<void> set_content_protected(std::string_view label, bool on) override;
  Result<Position> outer_position(std::string_view label) override;
  Result<void> set_outer_position(std::string_view label, Position position) override;
  Result<Size> outer_size(std::string_view label) override;
  Result<Size> inner_size(std::string_view label) override;
  Result<void> set_inner_size(std::string_view label, Size size) override;
  Result<std::optional<Monitor>> current_monitor(std::string_view label) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<void> emit(std::string_view event, std::string_view payload_json) override;
  Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Result<void> create_tray(const TrayConfig& config, MenuHandler on_menu) override;
  bool tray_exists(std::string_view id) override;
  Result<void> set_tray_visible(std::string_view id, bool visible) override;
  Result<void> set_tray_title(std::string_view id, std::string_view title) override;
  Result<void> set_tray_tooltip(std::string_view id, std::string_view tooltip) override;
  Result<void> set_tray_item_enabled(std::string_view id, std::string_view item_id,
                                     bool enabled) override;
  void set_shortcut_handler(ShortcutHandler handler) override;
  Result<void> register_shortcut(std::string_view accelerator) override;
  Result<void> unregister_shortcut(std::string_view accelerator) override;
  Result<bool> ask(std::string_view title, std::string_view message) override;
  void tell(std::string_view title, std::string_view message) override;
  Result<void> clipboard_write_text(std::string_view text) override;
  void exit(int status) override;
  void post(std::function<void()> work) override;
  bool is_main_thread() const override;

  struct Impl;

 private:
  explicit GtkShell(std::unique_ptr<Impl> impl);
  // The before-exit work and the pages' saves, each within its limit. Main thread.
  void finish_quit();
  std::unique_ptr<Impl> m;
};

}  // namespace dravik
