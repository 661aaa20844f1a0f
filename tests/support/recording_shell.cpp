/*
 * Stands in for the desktop shell in tests: it keeps windows, trays, shortcuts and monitors as
 * plain data and writes most requests to a log of text lines. A test first sets up windows and
 * chosen failures, runs the code under test, then reads the log, the events and the resulting
 * state. Requests are logged before they are checked, so refused ones show up as well. One mutex
 * guards the shared state, and accessors hand out copies, so commands may call in from other
 * threads.
 */
#include "support/recording_shell.h"

namespace dravik::testing {
namespace {

std::string on_off(bool on) { return on ? "on" : "off"; }

}  // namespace

// The thread that constructs the shell counts as the main thread from then on.
RecordingShell::RecordingShell() : m_main_thread(std::this_thread::get_id()) {}

void RecordingShell::add_window(std::string label) { add_window(std::move(label), Window()); }

// An existing window with the same label is replaced, state included. Setup calls such as this one
// leave no line in the log.
void RecordingShell::add_window(std::string label, Window window) {
  std::lock_guard lock(m_mutex);
  m_windows[std::move(label)] = window;
}

void RecordingShell::remove_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = m_windows.find(label);
  // Erased through the iterator because the map can be searched with a string_view, while erasing
  // by such a key needs a newer standard library. An unknown label is ignored.
  if (found != m_windows.end()) m_windows.erase(found);
}

// Makes every operation that goes through find() fail for this label. The window still exists as
// far as window_exists() is concerned.
void RecordingShell::fail_window(std::string label) {
  std::lock_guard lock(m_mutex);
  m_failing_windows.insert(std::move(label));
}

// Makes a single operation fail for one window. The name must be spelled like the shell's method,
// such as "show" or "outer_position", because find() compares it with that text.
void RecordingShell::fail_request(std::string label, std::string operation) {
  std::lock_guard lock(m_mutex);
  m_failing_requests.emplace(std::move(label), std::move(operation));
}

// Matched by exact text, so another spelling of the same key combination is not refused.
void RecordingShell::refuse_shortcut(std::string accelerator) {
  std::lock_guard lock(m_mutex);
  m_refused_shortcuts.insert(std::move(accelerator));
}

// This is the only monitor the shell knows. With nullopt there is no monitor at all, and
// available_monitors() returns an empty list.
void RecordingShell::set_primary_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(m_mutex);
  m_primary = monitor;
}

std::vector<std::string> RecordingShell::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

// Empties the log and the events together. Windows, trays, shortcuts and the exit status keep
// their state, so a test can set things up and then watch only what follows.
void RecordingShell::clear_calls() {
  std::lock_guard lock(m_mutex);
  m_calls.clear();
  m_events.clear();
}

std::vector<RecordingShell::Event> RecordingShell::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

// Drops the registrations without logging any unregister calls; the list of refused shortcuts
// stays.
void RecordingShell::clear_registered_shortcuts() {
  std::lock_guard lock(m_mutex);
  m_shortcuts.clear();
}

// A multiset, so that a shortcut registered twice shows up twice.
std::multiset<std::string> RecordingShell::registered_shortcuts() const {
  std::lock_guard lock(m_mutex);
  return m_shortcuts;
}

// Returns a snapshot: later changes to the window do not reach it, and changing it does not touch
// the shell.
std::optional<RecordingShell::Window> RecordingShell::window(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto found = m_windows.find(label);
  if (found == m_windows.end()) return std::nullopt;
  return found->second;
}

// nullopt means there is no such tray, while false means it exists but is hidden.
std::optional<bool> RecordingShell::tray_visible(std::string_view id) const {
  std::lock_guard lock(m_mutex);
  auto found = m_trays.find(id);
  if (found == m_trays.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, bool> RecordingShell::tray_items_enabled() const {
  std::lock_guard lock(m_mutex);
  return m_tray_items;
}

std::optional<int> RecordingShell::exit_status() const {
  std::lock_guard lock(m_mutex);
  return m_exit_status;
}

// Takes no lock of its own; the caller must already hold m_mutex.
void RecordingShell::record(std::string line) { m_calls.push_back(std::move(line)); }

// The common gate for window operations, called with m_mutex held. The returned pointer leads into
// m_windows and is good only while that lock lasts. A missing window is reported before any
// planned failure, so fail_window() on an unknown label still gives "not found".
Result<RecordingShell::Window*> RecordingShell::find(std::string_view label,
                                                     std::string_view operation) {
  auto found = m_windows.find(label);
  if (found == m_windows.end()) return Error("Window " + std::string(label) + " not found");
  if (m_failing_windows.count(label) ||
      m_failing_requests.count(std::pair<std::string, std::string>(label, operation))) {
    return Error(std::string(operation) + " failed for " + std::string(label));
  }
  return &found->second;
}

bool RecordingShell::window_exists(std::string_view label) {
  std::lock_guard lock(m_mutex);
  return m_windows.count(std::string(label)) != 0;
}

// Answers from fixed knowledge of two labels and not from m_windows, which is why it needs no
// lock. Only "main" is marked for creation; "assistant" has a configuration that leaves it to be
// created later.
std::optional<WindowConfig> RecordingShell::window_config(std::string_view label) {
  if (label != "main" && label != "assistant") return std::nullopt;
  WindowConfig config;
  config.label = std::string(label);
  config.create = label == "main";
  return config;
}

// Only the visibility is taken over from the configuration; everything else starts with the
// defaults of Window. A duplicate label is an error and leaves the existing window as it is.
Result<void> RecordingShell::create_window(const WindowConfig& config) {
  std::lock_guard lock(m_mutex);
  record("create_window " + config.label);
  if (m_windows.count(config.label)) return Error("Window " + config.label + " already exists");
  Window window;
  window.visible = config.visible;
  m_windows[config.label] = window;
  return {};
}

// Expands to the whole body of a setter: lock, log, look up, change, succeed. It relies on the
// enclosing method naming its parameter label, and makes the method's name available to
// fail_request() by turning it into text. The change runs only when the lookup succeeds, so a
// failed request is logged but alters nothing.
#define DRAVIK_WINDOW_SETTER(method, line, body) \
  std::lock_guard lock(m_mutex);                 \
  record(line);                                  \
  auto found = find(label, #method);             \
  if (!found.ok()) return found.release_error(); \
  Window& window = *found.value();               \
  body;                                          \
  return {}

Result<void> RecordingShell::show(std::string_view label) {
  // The inner parentheses keep the comma from splitting the two assignments into separate macro
  // arguments. Showing a window also brings it to the current workspace.
  DRAVIK_WINDOW_SETTER(show, "show " + std::string(label),
                       (window.visible = true, window.other_workspace = false));
}
Result<void> RecordingShell::hide(std::string_view label) {
  DRAVIK_WINDOW_SETTER(hide, "hide " + std::string(label), window.visible = false);
}
Result<void> RecordingShell::set_focus(std::string_view label) {
  // Focus is not kept as state, so the log line is the only trace. The cast merely uses the
  // variable that the macro declares.
  DRAVIK_WINDOW_SETTER(set_focus, "set_focus " + std::string(label), (void)window);
}
Result<void> RecordingShell::unminimize(std::string_view label) {
  // Clears only the minimized flag; a hidden window stays hidden until show() is called.
  DRAVIK_WINDOW_SETTER(unminimize, "unminimize " + std::string(label), window.minimized = false);
}
Result<void> RecordingShell::set_always_on_top(std::string_view label, bool on) {
  DRAVIK_WINDOW_SETTER(set_always_on_top,
                       "set_always_on_top " + std::string(label) + " " + on_off(on),
                       window.always_on_top = on);
}
Result<void> RecordingShell::set_ignore_cursor_events(std::string_view label, bool on) {
  DRAVIK_WINDOW_SETTER(set_ignore_cursor_events,
                       "set_ignore_cursor_events " + std::string(label) + " " + on_off(on),
                       window.ignore_cursor = on);
}
Result<void> RecordingShell::set_content_protected(std::string_view label, bool on) {
  DRAVIK_WINDOW_SETTER(set_content_protected,
                       "set_content_protected " + std::string(label) + " " + on_off(on),
                       window.content_protected = on);
}
Result<void> RecordingShell::set_outer_position(std::string_view label, Position position) {
  DRAVIK_WINDOW_SETTER(set_outer_position,
                       "set_outer_position " + std::string(label) + " " +
                           std::to_string(position.x) + "," + std::to_string(position.y),
                       window.position = position);
}
Result<void> RecordingShell::set_inner_size(std::string_view label, Size size) {
  // Changes the inner size only. outer_size() goes on reporting what the window was given when it
  // was added.
  DRAVIK_WINDOW_SETTER(set_inner_size,
                       "set_inner_size " + std::string(label) + " " + std::to_string(size.width) +
                           "x" + std::to_string(size.height),
                       window.inner = size);
}
#undef DRAVIK_WINDOW_SETTER

// Queries such as this one leave no line in the log, but they do fail for windows or requests set
// to fail.
Result<bool> RecordingShell::is_visible(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "is_visible");
  if (!found.ok()) return found.release_error();
  return found.value()->visible;
}

Result<bool> RecordingShell::is_minimized(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "is_minimized");
  if (!found.ok()) return found.release_error();
  return found.value()->minimized;
}

Result<bool> RecordingShell::is_on_current_workspace(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "is_on_current_workspace");
  if (!found.ok()) return found.release_error();
  // The flag is stored the other way round, as being on another workspace, hence the negation.
  return !found.value()->other_workspace;
}

Result<Position> RecordingShell::outer_position(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "outer_position");
  if (!found.ok()) return found.release_error();
  return found.value()->position;
}

Result<Size> RecordingShell::outer_size(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "outer_size");
  if (!found.ok()) return found.release_error();
  return found.value()->outer;
}

Result<Size> RecordingShell::inner_size(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "inner_size");
  if (!found.ok()) return found.release_error();
  return found.value()->inner;
}

// The window is looked up only so that a missing or failing one gives an error. Each window is
// taken to be on the primary monitor, wherever its position lies.
Result<std::optional<Monitor>> RecordingShell::current_monitor(std::string_view label) {
  std::lock_guard lock(m_mutex);
  auto found = find(label, "current_monitor");
  if (!found.ok()) return found.release_error();
  return m_primary;
}

Result<std::optional<Monitor>> RecordingShell::primary_monitor() {
  std::lock_guard lock(m_mutex);
  return m_primary;
}

Result<std::vector<Monitor>> RecordingShell::available_monitors() {
  std::lock_guard lock(m_mutex);
  if (!m_primary) return std::vector<Monitor>{};
  return std::vector<Monitor>{*m_primary};
}

Result<void> RecordingShell::emit(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(m_mutex);
  record("emit " + std::string(event) + " " + std::string(payload_json));
  // The label "*" marks an event sent to all windows, which keeps it apart from those of
  // emit_to().
  m_events.push_back({"*", std::string(event), std::string(payload_json)});
  return {};
}

// The label is not checked against the known windows, so an event for a missing one is recorded
// and reported as sent.
Result<void> RecordingShell::emit_to(std::string_view label, std::string_view event,
                                     std::string_view payload_json) {
  std::lock_guard lock(m_mutex);
  record("emit_to " + std::string(label) + " " + std::string(event) + " " +
         std::string(payload_json));
  m_events.push_back({std::string(label), std::string(event), std::string(payload_json)});
  return {};
}

// A new tray starts visible. There is one menu handler for the whole shell: a second tray with
// another id replaces it, while a refused duplicate leaves the earlier one in place.
Result<void> RecordingShell::create_tray(const TrayConfig& config, MenuHandler on_menu) {
  std::lock_guard lock(m_mutex);
  record("create_tray " + config.id);
  if (m_trays.count(config.id)) return Error("Tray icon " + config.id + " already exists");
  m_trays[config.id] = true;
  m_menu_handler = std::move(on_menu);
  return {};
}

// The title is kept only in the log line, which is written even when the tray does not exist.
Result<void> RecordingShell::set_tray_title(std::string_view id, std::string_view title) {
  std::lock_guard lock(m_mutex);
  record("set_tray_title " + std::string(id) + " " + std::string(title));
  if (m_trays.find(id) == m_trays.end())
    return Error("Tray icon " + std::string(id) + " not found");
  return {};
}

Result<void> RecordingShell::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  std::lock_guard lock(m_mutex);
  record("set_tray_tooltip " + std::string(id) + " " + std::string(tooltip));
  if (m_trays.find(id) == m_trays.end())
    return Error("Tray icon " + std::string(id) + " not found");
  return {};
}

// Kept as state, not as a call line: it goes with every change of the icon's visibility.
Result<void> RecordingShell::set_tray_item_enabled(std::string_view id, std::string_view item_id,
                                                   bool enabled) {
  std::lock_guard lock(m_mutex);
  if (m_trays.find(id) == m_trays.end())
    return Error("Tray icon " + std::string(id) + " not found");
  // Keyed by the item's id alone, so items with the same id in two trays would share one entry.
  // Whether the tray has such an item is not checked.
  m_tray_items[std::string(item_id)] = enabled;
  return {};
}

bool RecordingShell::tray_exists(std::string_view id) {
  std::lock_guard lock(m_mutex);
  return m_trays.count(std::string(id)) != 0;
}

Result<void> RecordingShell::set_tray_visible(std::string_view id, bool visible) {
  std::lock_guard lock(m_mutex);
  record("set_tray_visible " + std::string(id) + " " + on_off(visible));
  auto found = m_trays.find(id);
  if (found == m_trays.end()) return Error("Tray icon " + std::string(id) + " not found");
  found->second = visible;
  return {};
}

void RecordingShell::set_shortcut_handler(ShortcutHandler handler) {
  std::lock_guard lock(m_mutex);
  record("set_shortcut_handler");
  m_shortcut_handler = std::move(handler);
}

// A refused shortcut is logged but never enters the registered set. Registering the same one again
// succeeds and adds a second entry.
Result<void> RecordingShell::register_shortcut(std::string_view accelerator) {
  std::lock_guard lock(m_mutex);
  record("register_shortcut " + std::string(accelerator));
  if (m_refused_shortcuts.count(accelerator))
    return Error("the shortcut is held by another program");
  m_shortcuts.insert(std::string(accelerator));
  return {};
}

Result<void> RecordingShell::unregister_shortcut(std::string_view accelerator) {
  std::lock_guard lock(m_mutex);
  record("unregister_shortcut " + std::string(accelerator));
  auto found = m_shortcuts.find(std::string(accelerator));
  if (found == m_shortcuts.end())
    return Error("the shortcut " + std::string(accelerator) + " is not registered");
  // Erasing by iterator removes a single entry, where erasing by key would remove all equal ones.
  // A shortcut registered twice is still registered once after this.
  m_shortcuts.erase(found);
  return {};
}

void RecordingShell::tell(std::string_view title, std::string_view message) {
  std::lock_guard lock(m_mutex);
  record("tell " + std::string(title) + ": " + std::string(message));
}

// Answers yes without asking anyone. Only the title is logged, so a test cannot check the message
// from the calls.
Result<bool> RecordingShell::ask(std::string_view title, std::string_view message) {
  std::lock_guard lock(m_mutex);
  record("ask " + std::string(title));
  return true;
}

Result<void> RecordingShell::clipboard_write_text(std::string_view text) {
  std::lock_guard lock(m_mutex);
  record("clipboard_write_text " + std::string(text));
  return {};
}

// Notes the status and lets the process run on, so a test can look at it afterwards through
// exit_status().
void RecordingShell::exit(int status) {
  {
    // The inner block releases the lock before the dialogs are closed. A dialog's callback that
    // enters the shell locks m_mutex again and would deadlock if it were still held.
    std::lock_guard lock(m_mutex);
    record("exit " + std::to_string(status));
    m_exit_status = status;
  }
  // As the real shell does as a quit begins; the dialogs' closes may call back into the shell.
  open_dialogs().close_all();
}

// Runs the work at once on the calling thread, whichever that is, and returns when it is done. No
// lock is held, so the work may call the shell.
void RecordingShell::post(std::function<void()> work) { work(); }

bool RecordingShell::is_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

// Gives the test a copy to call outside the lock, as if a menu item had been chosen; the handler
// itself can then use the shell. It is empty until a tray has been created.
MenuHandler RecordingShell::menu_handler() const {
  std::lock_guard lock(m_mutex);
  return m_menu_handler;
}

// Lets a test play a key press in the same way, with the handler last set.
ShortcutHandler RecordingShell::shortcut_handler() const {
  std::lock_guard lock(m_mutex);
  return m_shortcut_handler;
}

}  // namespace dravik::testing
