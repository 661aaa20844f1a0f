// The few shell built-ins pages may call, and the yes/no dialog.

#include <gdk/gdkx.h>

#include <cmath>

#include "shell/gtk_shell_impl.h"

namespace dravik {
namespace {

// Answers the built-in calls a page makes over the bridge and puts up the yes/no dialog. Control
// arrives from handle_message, which has already checked the window's grant; run_builtin then
// validates the JSON arguments, acts on the calling window and replies. dialog.ask is the one call
// that replies later: its kept reply travels into show_ask_dialog, whose heap-allocated OpenAsk
// lives until a response, the dialog's destruction or a quit reaches finish_ask. GTK is called
// directly, so all of this belongs on the main thread.
Result<double> number_arg(const Json& args, const char* key, const std::string& builtin) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_number())
    return make_error("invalid args `" + std::string(key) + "` for built-in `" + builtin + "`: expected a number");
  const double value = found->get<double>();
  // Both ends are allowed: 1 and 16384 pass, 0.5 and 16385 do not. The bound also keeps set_size's
  // conversion to int from overflowing.
  if (!std::isfinite(value) || value < 1 || value > 16384)
    return make_error("invalid args `" + std::string(key) + "` for built-in `" + builtin + "`: out of range");
  return value;
}

Result<std::string> string_arg(const Json& args, const char* key, const std::string& builtin) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_string())
    return make_error("invalid args `" + std::string(key) + "` for built-in `" + builtin + "`: expected a string");
  return found->get<std::string>();
}

GtkWidget* ask_dialog_new(GtkWindow* parent, std::string_view title, std::string_view message) {
  GtkWidget* dialog = message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, title, message);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

// One yes/no dialog on screen, answered exactly once: by the user, or as "no" when a quit
// closes it or its window goes. Main thread.
struct OpenAsk {
  OpenDialogs* dialogs = nullptr;
  GtkWidget* dialog = nullptr;
  // Stays 0 until the dialog is registered, and also when registration is refused.
  std::uint64_t id = 0;
  std::function<void(bool)> answered;
};

// `destroy` is false when the dialog is already being destroyed (with its parent window).
void finish_ask(OpenAsk* open, bool yes, bool destroy = true) {
  // The handlers must be disconnected before the destroy: gtk_widget_destroy emits "destroy", and
  // with on_ask_destroyed still connected the same record would be answered and deleted twice.
  open->dialogs->forget(open->id);
  g_signal_handlers_disconnect_by_data(open->dialog, open);
  if (destroy) gtk_widget_destroy(open->dialog);
  // The callback is stored in the record, so the record is deleted only after the call returns.
  open->answered(yes);
  delete open;
}

// Closing the dialog by its title bar or with Escape gives a response other than YES, so it counts
// as no.
void on_ask_response(GtkDialog*, gint response, gpointer data) {
  finish_ask(static_cast<OpenAsk*>(data), response == GTK_RESPONSE_YES);
}

void on_ask_destroyed(GtkWidget*, gpointer data) { finish_ask(static_cast<OpenAsk*>(data), false, false); }

Result<void> set_size(ShellWindow& window, const Json& args) {
  // Both numbers are checked before the window is touched, so a bad height leaves the width alone
  // too. Halves round away from zero: 800.5 becomes 801.
  const double width = TRY(number_arg(args, "width", "window.set_size"));
  const double height = TRY(number_arg(args, "height", "window.set_size"));
  gtk_window_resize(GTK_WINDOW(window.window), static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  return {};
}

// The request comes as a page message, with no GDK button event to read from, so the pointer's
// root position and a current server time are fetched here; the drag is started as if by button 1.
void start_dragging(ShellWindow& window) {
  GdkDisplay* display = gtk_widget_get_display(window.window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkWindow* gdk = gtk_widget_get_window(window.window);
  const guint32 time = gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_begin_move_drag(GTK_WINDOW(window.window), 1, x, y, time);
}

}  // namespace

GtkWidget* message_dialog_new(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                              GtkButtonsType buttons, std::string_view title,
                              std::string_view message) {
  const std::string heading(title);
  // The title is passed through "%s" because this parameter is a printf format; a title such as
  // "50% done" would otherwise be read as one.
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, type, buttons, "%s", heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           std::string(message).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), heading.c_str());
  return dialog;
}

void GtkShell::Impl::run_builtin(ShellWindow& window, const std::string& name, const Json& args, ScriptReply reply) {
  // Captures by reference, so it serves only replies sent before run_builtin returns; the dialog's
  // callback below copies the reply instead. Values are JSON text, hence "null" and "true".
  auto answer = [&](Result<std::string> outcome) {
    send_script_reply(reply.get(), outcome ? bridge_ok(outcome.value()) : bridge_err(outcome.error().message()));
  };
  if (name == "window.set_size") {
    auto done = set_size(window, args);
    return answer(done ? Result<std::string>("null") : Result<std::string>(done.error()));
  }
  if (name == "window.is_visible") return answer(std::string(gtk_widget_get_visible(window.window) ? "true" : "false"));
  if (name == "window.start_dragging") {
    start_dragging(window);
    return answer(std::string("null"));
  }
  if (name == "window.toggle_maximize") {
    if (gtk_window_is_maximized(GTK_WINDOW(window.window)))
      gtk_window_unmaximize(GTK_WINDOW(window.window));
    else
      gtk_window_maximize(GTK_WINDOW(window.window));
    return answer(std::string("null"));
  }
  if (name == "clipboard.write_text") {
    auto text = string_arg(args, "text", name);
    if (!text) return answer(text.error());
    auto done = self->clipboard_write_text(text.value());
    return answer(done ? Result<std::string>("null") : Result<std::string>(done.error()));
  }
  if (name == "dialog.ask") {
    auto title = string_arg(args, "title", name);
    if (!title) return answer(title.error());
    auto message = string_arg(args, "message", name);
    if (!message) return answer(message.error());
    // Answered from the dialog's response, so the loop keeps serving the pages meanwhile.
    show_ask_dialog(GTK_WINDOW(window.window), title.value(), message.value(), [reply](bool yes) {
      send_script_reply(reply.get(), bridge_ok(yes ? "true" : "false"));
    });
    return;
  }
  answer(make_error("Built-in " + name + " not found"));
}

void GtkShell::Impl::show_ask_dialog(GtkWindow* parent, std::string_view title, std::string_view message,
                                     std::function<void(bool)> answered) {
  auto* open = new OpenAsk{&self->open_dialogs(), ask_dialog_new(parent, title, message), 0, std::move(answered)};
  // Registering before the dialog is shown lets a quit close it at any time. The lambda reads the
  // record only when called, by which time the id has been filled in.
  open->id = open->dialogs->add([open] { finish_ask(open, false); });
  if (open->id == 0) return finish_ask(open, false);  // the program is quitting
  g_signal_connect(open->dialog, "response", G_CALLBACK(on_ask_response), open);
  g_signal_connect(open->dialog, "destroy", G_CALLBACK(on_ask_destroyed), open);
  gtk_widget_show(open->dialog);
}

}  // namespace dravik
