/*
 * Routes tray menu ids and global shortcut presses to the window operations, and swaps the
 * registered shortcuts when the settings change. A swap runs in two stages: begin() checks the new
 * texts and grabs them beside the old ones, then either commit() drops the old grabs or the
 * destructor drops the new. Stopping a capture is the one menu action that leaves the calling
 * thread.
 */
#include "desktop/menu_handler.h"

#include <thread>

#include "core/diag_log.h"
#include "core/settings.h"
#include "core/text.h"
#include "desktop/desktop_state.h"
#include "desktop/desktop_status.h"
#include "desktop/nav_menu.h"
#include "desktop/window_control.h"
#include "desktop/window_positions.h"
#include "shell/shell.h"

namespace dravik {

void on_menu_event(Shell& shell, DesktopState& state, const MenuServices& services, std::string_view id) {
  if (id == "show") return open_window(shell, state, "main");
  if (id == "assistant") return toggle_window(shell, state, "assistant");
  if (id == "clickthrough") return set_click_through(shell, state, !state.click_through.load());
  if (id == "session:meeting") return show_view(shell, state, "meeting");
  if (id == "session:interview") return show_view(shell, state, "interview");
  if (id == "stop") {
    try {
      // Stopping waits for the capture's threads, which would hold up the main thread. The new
      // thread takes its own copy of the callback because this handler returns without waiting,
      // and it catches everything since an exception leaving a thread ends the process.
      std::thread([stop = services.stop_capture] {
        try {
          if (stop) stop();
        } catch (...) {
          // The outcome of a stop from the menu is not reported.
        }
      }).detach();
    } catch (const std::system_error&) {
      diag_log("failed to spawn thread");
    }
    return;
  }
  // kNavMenuRows has no settings row, so this id is matched by itself before the table is
  // searched.
  if (id == "nav:settings") return show_view(shell, state, "settings");
  if (const NavMenuRow* row = nav_menu_row(id)) return show_view(shell, state, row->view);
  if (id == "about") {
    // The view goes out before the section, so the page hears of the settings first and of the
    // part to show second. The section is passed as JSON text, hence the quotes inside the string.
    show_view(shell, state, "settings");
    (void)shell.emit_to("main", "settings:section", "\"about\"");
    return;
  }
  if (id == "help") {
    if (services.open_in_browser) (void)services.open_in_browser(kContactPage);
    return;
  }
  if (id == "quit") return quit_program(shell, state, "quit from the menu bar");
}

// The frames are read from live windows, so they are saved before the shell is asked to exit.
void quit_program(Shell& shell, DesktopState& state, std::string_view why) {
  // The quit itself stops a running capture, with the loop still serving, as for a signal.
  save_window_frames(shell, state.data_dir);
  diag_log(std::string(why));
  shell.exit(0);
}

void on_global_shortcut(Shell& shell, DesktopState& state, const Accelerator& shortcut, ShortcutState shortcut_state) {
  if (shortcut_state == ShortcutState::released) return;
  const std::string click_through = state.settings.with([](Settings& s) { return s.click_through_shortcut; });
  // Parsed shortcuts are compared, not texts, so two spellings of the same keys match. The setting
  // is read at the press, so a changed one counts at once; a press that does not match it toggles
  // the assistant.
  if (auto parsed = parse_accelerator(click_through); parsed && parsed.value() == shortcut) {
    set_click_through(shell, state, !state.click_through.load());
    return;
  }
  toggle_window(shell, state, "assistant");
}

std::string shortcut_refusal(std::string_view accelerator) {
  if (trim_unicode(accelerator).empty()) return {};
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.error().message();
  constexpr std::uint32_t kHolding = Accelerator::control | Accelerator::alt | Accelerator::super;
  // Shift is left out of the mask: Shift+A gives 0 and is refused, Ctrl+Shift+A keeps the control
  // bit and passes.
  if ((parsed.value().modifiers & kHolding) == 0)
    return "The shortcut " + std::string(accelerator) +
           " needs Ctrl, Alt or Super (Shift alone is not enough): without one, typing in other "
           "programs would set it off.";
  return {};
}

namespace {

constexpr std::string_view kShortcutNames[] = {"shortcut", "click_through_shortcut"};
constexpr std::string_view kShortcutRoles[] = {"the shortcut of the floating assistant",
                                               "the click-through shortcut"};

// A text that does not parse equals nothing, not even itself.
bool same_shortcut(std::string_view a, std::string_view b) {
  auto first = parse_accelerator(a);
  auto second = parse_accelerator(b);
  return first && second && first.value() == second.value();
}

}  // namespace

Result<ShortcutChange> ShortcutChange::begin(Shell& shell, DesktopState& state, const Settings& old,
                                             const Settings& next) {
  const std::string* old_texts[] = {&old.shortcut, &old.click_through_shortcut};
  const std::string* new_texts[] = {&next.shortcut, &next.click_through_shortcut};
  ShortcutChange change(shell, state);
  for (std::size_t i = 0; i < 2; ++i) {
    if (*old_texts[i] == *new_texts[i]) continue;
    const std::string& text = *new_texts[i];
    if (std::string refused = shortcut_refusal(text); !refused.empty())
      return make_error(refused + " The old shortcut stays.");
    // The other text is taken from the new settings, since both may change in one go.
    if (same_shortcut(text, *new_texts[1 - i]))
      return make_error("The shortcut " + text + " is already " +
                        std::string(kShortcutRoles[1 - i]) +
                        "; choose another. The old shortcut stays.");
    change.m_swaps.push_back({std::string(kShortcutNames[i]), *old_texts[i], text, false});
  }
  // Grabbing starts once both texts have passed, so a refused text costs no grab.
  for (Swap& swap : change.m_swaps) {
    // A blank text has nothing to grab, yet its swap stays in the list so that commit() lets the
    // old shortcut go.
    if (trim_unicode(swap.new_text).empty()) continue;
    if (auto registered = shell.register_shortcut(swap.new_text); !registered)
      return make_error(
          "The shortcut " + swap.new_text +
          " could not be registered, so the old one stays: " + registered.error().message());
    // Set after success only: if the second text fails, the early return destroys the change and
    // its destructor releases just the first.
    swap.grabbed = true;
  }
  return change;
}

// The source is marked done so that its destructor releases nothing. Without that, returning the
// change from begin() would drop the grabs the result has just taken over.
ShortcutChange::ShortcutChange(ShortcutChange&& other) noexcept
    : m_shell(other.m_shell),
      m_state(other.m_state),
      m_swaps(std::move(other.m_swaps)),
      m_done(other.m_done) {
  other.m_done = true;
}

ShortcutChange::~ShortcutChange() {
  if (!m_done) release_new();
}

void ShortcutChange::release_new() {
  m_done = true;
  for (const Swap& swap : m_swaps)
    if (swap.grabbed) (void)m_shell->unregister_shortcut(swap.new_text);
}

void ShortcutChange::commit() {
  if (m_done) return;
  m_done = true;
  bool solved = false;
  for (const Swap& swap : m_swaps) {
    // An old text that was never held (blank, refused at start) has nothing to let go.
    (void)m_shell->unregister_shortcut(swap.old_text);
    // The |= runs the erase for each swap; a short-circuiting || would skip the second once the
    // first had solved a problem.
    solved |= m_state->shortcut_problems.with([&](std::map<std::string, std::string>& problems) {
      return problems.erase(swap.setting) > 0;
    });
  }
  // Published after the loop because desktop_status_json takes the shortcut_problems lock itself.
  if (solved) publish_desktop_status(*m_shell, *m_state);
}

}  // namespace dravik
