#pragma once

// Internal to the GTK shell's translation units.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "shell/gobject_ptr.h"
#include "shell/gtk_shell.h"
#include "shell/x11_shortcuts.h"

namespace dravik {

class TrayIcon;

// A script-message reply kept until its command answers; unreffed on the last copy.
using ScriptReply = std::shared_ptr<WebKitScriptMessageReply>;
inline ScriptReply keep_reply(WebKitScriptMessageReply* reply) {
  return ScriptReply(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
}

// One window: the toplevel, its view and what X11 needs re-applied after realisation.
struct ShellWindow {
  std::string label;
  GtkWidget* window = nullptr;  // owned by GTK's toplevel list; destroyed with the shell
  WebKitWebView* view = nullptr;  // a child of window
  GObjectPtr<WebKitUserContentManager> content;
  bool minimized = false;
  bool ignore_cursor = false;
  bool content_protected = false;
  bool every_workspace = false;
  bool have_frame = false;
  GdkRectangle last_frame{};  // outer frame at the last configure event, physical pixels
  GtkShell::Impl* owner = nullptr;
};

struct GtkShell::Impl {
  GtkShell* self = nullptr;
  ShellContext context;
  ShellHooks hooks;
  std::thread::id main_thread;
  GObjectPtr<WebKitWebContext> web_context;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays;
  std::unique_ptr<X11Shortcuts> shortcuts;
  GMainLoop* loop = nullptr;
  guint tray_host_watch = 0;
  int exit_status = 0;
  bool exiting = false;
  // Set by the first exit(), from any thread; later launches are refused from then on.
  std::atomic<bool> quit_requested{false};

  ShellWindow* find(std::string_view label) {
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }

  // gtk_shell_view.cpp
  void setup_web_context();
  Result<void> build_window(const WindowConfig& config);
  void deliver_event(ShellWindow& window, std::string_view event, std::string_view payload_json);
  void handle_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
  // gtk_shell_builtins.cpp
  void run_builtin(ShellWindow& window, const std::string& name, const Json& args,
                   ScriptReply reply);
  // Shows the yes/no dialog without a loop of its own; answered(yes) comes once, on the main
  // thread: false for no, a close, or a quit (which closes the dialog).
  void show_ask_dialog(GtkWindow* parent, std::string_view title, std::string_view message,
                       std::function<void(bool)> answered);
};

// Sends a reply text to a waiting page promise. Main thread.
void send_script_reply(WebKitScriptMessageReply* reply, const std::string& text);

// Re-applied whenever the X window is (re)created.
void apply_input_shape(ShellWindow& window);
void apply_content_protection(ShellWindow& window);

// "Window <label> not found".
Error window_not_found(std::string_view label);

// A message dialog titled `title` (also its window title) that says `message` beneath.
GtkWidget* message_dialog_new(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                              GtkButtonsType buttons, std::string_view title,
                              std::string_view message);

}  // namespace dravik
