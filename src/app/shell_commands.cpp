#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "desktop/desktop_status.h"
#include "desktop/menu_handler.h"
#include "desktop/window_control.h"

namespace dravik {
namespace {

void toggle_assistant(Shell& shell, AppState& state, InvokeMessage& message) {
  toggle_window(shell, state, "assistant");
  reply_value(message, "null");
}

void show_main(Shell& shell, AppState& state, InvokeMessage& message) {
  show_window(shell, state, "main");
  reply_value(message, "null");
}

// The tray's Quit, for a desktop that shows no tray.
void app_quit(Shell& shell, AppState& state, InvokeMessage& message) {
  reply_value(message, "null");
  quit_program(shell, state, "quit from the main window");
}

void desktop_status(Shell&, AppState& state, InvokeMessage& message) {
  reply_value(message, desktop_status_json(state));
}

// The argument is checked first, so a missing or wrong value leaves click-through as it was.
void assistant_click_through_set(Shell& shell, AppState& state, InvokeMessage& message) {
  auto on = read_bool_arg(message, "on");
  if (!on) return reply_error(message, on.error().message());
  set_click_through(shell, state, on.value());
  reply_value(message, "null");
}

// Reads the flag in AppState without asking the window, and replies with a bare JSON true or
// false.
void assistant_click_through_get(Shell&, AppState& state, InvokeMessage& message) {
  reply_value(message, state.click_through.load() ? "true" : "false");
}

// A failed move is answered with the error's own text, not with null.
void assistant_reset_position(Shell& shell, AppState&, InvokeMessage& message) {
  auto moved = reset_assistant_position(shell);
  if (!moved) return reply_error(message, moved.error().message());
  reply_value(message, "null");
}

}  // namespace

void register_shell_commands(CommandTable& table) {
  table.add_immediate("toggle_assistant", toggle_assistant);
  table.add_immediate("show_main", show_main);
  table.add_immediate("app_quit", app_quit);
  table.add_immediate("desktop_status", desktop_status);
  table.add_immediate("assistant_click_through_set", assistant_click_through_set);
  table.add_immediate("assistant_click_through_get", assistant_click_through_get);
  table.add_immediate("assistant_reset_position", assistant_reset_position);
}

}  // namespace dravik
