#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace dravik::testing {

// A Shell for unit tests that keeps windows, tray and shortcuts as plain state and records
// every call as one line ("set_content_protected main on", "register_shortcut Ctrl+K").
// Tests set up windows and failures, act, then compare calls() with what they expect.
// post() runs the work at once; the calling thread counts as the main thread.
class RecordingShell : public Shell {
 public:
  struct Window {
    bool visible = true;
    bool minimized = false;
    bool always_on_top = false;
    bool content_protected = false;
    bool ignore_cursor = false;
    bool other_workspace = false;
    Position position;
    Size outer{800, 600};
    Size inner{800, 600};
  };
  struct Event {
    std::string target;  // "*" for every window
    std::string name;
    std::string payload_json;
    bool operator==(const Event&) const = default;
  };

  RecordingShell();

  // Set-up.
  void add_window(std::string label);
  void add_window(std::string label, Window window);
  void remove_window(std::string_view label);
  // Requests on this window fail with "<operation> failed for <label>".
  void fail_window(std::string label);
  // Only this one request (by its call name, "is_minimized") fails on the window.
  void fail_request(std::string label, std::string operation);
  // Registering this accelerator text fails with "the shortcut is held by another program".
  void refuse_shortcut(std::string accelerator);
  void set_primary_monitor(std::optional<Monitor> monitor);
  void clear_registered_shortcuts();

  // Observation.
  std::vector<std::string> calls() const;
  void clear_calls();
  std::vector<Event> events() const;
  std::multiset<std::string> registered_shortcuts() const;
  std::optional<Window> window(std::string_view label) const;
  std::optional<bool> tray_visible(std::string_view id) const;
  // The items set_tray_item_enabled changed, by id, with their last state.
  std::map<std::string, bool> tray_items_enabled() const;
  std::optional<int> exit_status() const;

  // Shell.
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

  // Test hooks into what the program installed.
  MenuHandler menu_handler() const;
  ShortcutHandler shortcut_handler() const;

 private:
  void record(std::string line);
  // The window under the lock, or the shell's error text for a missing or failing one.
  Result<Window*> find(std::string_view label, std::string_view operation);

  mutable std::mutex m_mutex;
  std::thread::id m_main_thread;
  std::vector<std::string> m_calls;
  std::vector<Event> m_events;
  std::map<std::string, Window, std::less<>> m_windows;
  std::set<std::string, std::less<>> m_failing_windows;
  std::set<std::pair<std::string, std::string>, std::less<>> m_failing_requests;
  std::set<std::string, std::less<>> m_refused_shortcuts;
  std::multiset<std::string> m_shortcuts;
  std::map<std::string, bool, std::less<>> m_trays;
  std::map<std::string, bool> m_tray_items;
  std::optional<Monitor> m_primary = Monitor{0, 0, 1920, 1080, 1.0};
  std::optional<int> m_exit_status;
  MenuHandler m_menu_handler;
  ShortcutHandler m_shortcut_handler;
};

}  // namespace dravik::testing
