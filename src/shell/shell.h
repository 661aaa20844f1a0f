#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "core/result.h"
#include "shell/accelerator.h"
#include "shell/open_dialogs.h"
#include "shell/tray_menu_model.h"
#include "shell/window_config.h"

namespace dravik {

// Physical pixels throughout: positions in the virtual screen, sizes of the window or its
// inner (client) area.
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// A monitor's whole rectangle, physical pixels, with its scale factor and its work area (the
// part panels and docks leave free; empty when unknown, which means the whole rectangle).
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  std::int32_t work_x = 0;
  std::int32_t work_y = 0;
  std::uint32_t work_width = 0;
  std::uint32_t work_height = 0;
  bool operator==(const Monitor&) const = default;
};

using ShortcutHandler = std::function<void(const Accelerator& shortcut, ShortcutState state)>;
using MenuHandler = std::function<void(const std::string& item_id)>;

// The desktop shell the rest of the host talks to: windows by label, events to pages, the tray
// icon, global shortcuts, the message dialog, the clipboard and the state registry.
//
// Threads: every virtual call may be made from any thread. The real shell carries window, tray,
// shortcut, dialog and clipboard work out on its main thread; called from another thread a
// change is posted and a query waits for its answer. emit() and emit_to() never block. Callers
// must hold no lock that the main thread may need while they call a query.
// Errors are sentences that name the window and what failed; a missing window fails with
// "Window <label> not found".
class Shell {
 public:
  virtual ~Shell() = default;

  // Windows.
  virtual bool window_exists(std::string_view label) = 0;
  // The built-in configuration's entry for a label, or none.
  virtual std::optional<WindowConfig> window_config(std::string_view label) = 0;
  // Builds a window from a configuration entry; fails when a window with that label exists.
  virtual Result<void> create_window(const WindowConfig& config) = 0;
  // Makes the window visible without giving it the keyboard focus; set_focus gives it.
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  virtual Result<void> set_focus(std::string_view label) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Result<bool> is_minimized(std::string_view label) = 0;
  // False when the window is on another workspace than the one shown; true where the window
  // manager has no workspaces.
  virtual Result<bool> is_on_current_workspace(std::string_view label) = 0;
  virtual Result<void> set_always_on_top(std::string_view label, bool on) = 0;
  // Click-through: on makes every mouse action pass through the window.
  virtual Result<void> set_ignore_cursor_events(std::string_view label, bool on) = 0;
  // Exclusion from capture. On X11 other programs still see the window; the flag is kept.
  virtual Result<void> set_content_protected(std::string_view label, bool on) = 0;
  virtual Result<Position> outer_position(std::string_view label) = 0;
  virtual Result<void> set_outer_position(std::string_view label, Position position) = 0;
  virtual Result<Size> outer_size(std::string_view label) = 0;
  virtual Result<Size> inner_size(std::string_view label) = 0;
  virtual Result<void> set_inner_size(std::string_view label, Size size) = 0;

  // Monitors; "none" is a success without a value.
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;

  // Events to pages. payload_json is one JSON text, delivered as a literal. Events sent before
  // a page listens are lost; emitting never fails the caller for a closed page.
  virtual Result<void> emit(std::string_view event, std::string_view payload_json) = 0;
  virtual Result<void> emit_to(std::string_view label, std::string_view event,
                               std::string_view payload_json) = 0;

  // The tray icon. create_tray fails when an icon with that id exists or the indicator cannot
  // be built; on_menu is called on the main thread with the chosen item's id.
  virtual Result<void> create_tray(const TrayConfig& config, MenuHandler on_menu) = 0;
  virtual bool tray_exists(std::string_view id) = 0;
  virtual Result<void> set_tray_visible(std::string_view id, bool visible) = 0;
  // The short text beside the icon (empty removes it) and the text shown on hover.
  virtual Result<void> set_tray_title(std::string_view id, std::string_view title) = 0;
  virtual Result<void> set_tray_tooltip(std::string_view id, std::string_view tooltip) = 0;
  // Enables or greys out the menu item with this id; fails for an unknown icon or item.
  virtual Result<void> set_tray_item_enabled(std::string_view id, std::string_view item_id,
                                             bool enabled) = 0;

  // Global shortcuts. Registrations are counted per parsed accelerator: registering a text
  // twice needs two unregisters. The handler is called on the main thread for presses and
  // releases of every registered shortcut; set it before registering.
  virtual void set_shortcut_handler(ShortcutHandler handler) = 0;
  virtual Result<void> register_shortcut(std::string_view accelerator) = 0;
  virtual Result<void> unregister_shortcut(std::string_view accelerator) = 0;

  // A modal yes/no message dialog; true for yes, false for no, a close or a quit. Blocks the
  // calling thread (not the loop), which must not be the main thread.
  virtual Result<bool> ask(std::string_view title, std::string_view message) = 0;
  // A warning over the main window that waits for nobody: shown once the loop runs, closed by
  // the user. From any thread.
  virtual void tell(std::string_view title, std::string_view message) = 0;
  virtual Result<void> clipboard_write_text(std::string_view text) = 0;

  // Starts the quit: open dialogs are closed, the loop ends, run() then returns status. Later
  // calls change nothing.
  virtual void exit(int status) = 0;

  // The dialogs a quit closes; every dialog that waits for the user is listed here while open.
  OpenDialogs& open_dialogs() { return m_open_dialogs; }

  // Posts work to the main thread; runs inline when called on it. Never blocks.
  virtual void post(std::function<void()> work) = 0;
  virtual bool is_main_thread() const = 0;

  // Runs work on the main thread and waits for its value; inline on the main thread.
  // Never call from a thread the main thread is waiting for.
  template <typename F>
  auto call_on_main(F work) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    if (is_main_thread()) return work();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto answer = task->get_future();
    post([task] { (*task)(); });
    return answer.get();
  }

  // The state registry: one shared object per type, set once at start-up, readable from any
  // thread. state<T>() is empty until manage<T>() ran.
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(m_registry_mutex);
    m_registry[std::type_index(typeid(T))] = std::move(value);
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(m_registry_mutex);
    auto found = m_registry.find(std::type_index(typeid(T)));
    if (found == m_registry.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(found->second);
  }

 private:
  OpenDialogs m_open_dialogs;
  mutable std::mutex m_registry_mutex;
  std::map<std::type_index, std::any> m_registry;
};

}  // namespace dravik
