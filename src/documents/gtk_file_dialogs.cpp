#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "documents/file_dialogs.h"
#include "documents/gtk_file_filter.h"
#include "shell/shell.h"

namespace dravik {
namespace {

// "*.[pP][dD][fF]": GTK 3 patterns are case-sensitive, and custom filters do not reach the
// portal dialogs, so each letter lists both cases.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      // A glob metacharacter is put in brackets to match itself, so "*" becomes "[*]". Digits and
      // other characters need no brackets: "7z" gives "*.7[zZ]".
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

using Chosen = Result<std::optional<std::string>>;

// One chooser on screen. Answered exactly once: by the user, or cancelled by a quit. Lives on
// the main thread from show_chooser() to finish(), or after a quit to release_when_unnested().
struct OpenChooser {
  OpenDialogs* dialogs = nullptr;
  GtkFileChooserNative* dialog = nullptr;  // owned
  std::uint64_t id = 0;
  std::promise<Chosen> answer;
};

void finish(OpenChooser* open, Chosen outcome) {
  open->dialogs->forget(open->id);
  g_signal_handlers_disconnect_by_data(open->dialog, open);
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(open->dialog));
  g_object_unref(open->dialog);
  open->answer.set_value(std::move(outcome));
  delete open;
}

// Answers every dialog GTK runs inside a chooser with a loop of its own (the replace question,
// its error messages) as a cancel, so that each of those loops returns.
void cancel_inner_dialogs() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(w->data));
    if (GTK_IS_DIALOG(w->data) && parent && GTK_IS_FILE_CHOOSER_DIALOG(parent))
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
  }
  g_list_free(windows);
}

// Released only from the outermost loop: inside a nested one, GTK still uses the chooser and the
// question it destroys with it once that loop returns.
gboolean release_when_unnested(gpointer data) {
  if (g_main_depth() > 1) return G_SOURCE_CONTINUE;
  auto* open = static_cast<OpenChooser*>(data);
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(open->dialog));
  g_object_unref(open->dialog);
  delete open;
  return G_SOURCE_REMOVE;
}

// A quit: answered as a cancel at once, released once every loop inside the chooser has returned
// (the quit may come from within one of them).
void close_on_quit(OpenChooser* open) {
  g_signal_handlers_disconnect_by_data(open->dialog, open);
  open->answer.set_value(std::optional<std::string>());
  cancel_inner_dialogs();
  g_idle_add(release_when_unnested, open);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenChooser*>(data);
  if (response != GTK_RESPONSE_ACCEPT) return finish(open, std::optional<std::string>());
  gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (!filename) return finish(open, Error("The chosen file is not on this computer, so it cannot be opened."));
  std::string path(filename);
  g_free(filename);
  finish(open, std::optional<std::string>(std::move(path)));
}

// Main thread. Shown without a loop of its own: the main loop goes on serving the windows and
// a quit, which closes the chooser (hide() emits no response, so the close answers).
void show_chooser(OpenChooser* open, GtkFileChooserAction action, const FileFilter& filter,
                  const std::string* suggested_name) {
  // The window list and the window's frame name what the chooser is for, never just the program.
  const std::string title =
      (action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Save a file: " : "Upload a file: ") + filter.label;
  open->dialog = gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog);
  gtk_file_chooser_add_filter(chooser, make_gtk_file_filter(filter));  // the chooser takes it
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (suggested_name) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested_name->c_str());
  }
  open->id = open->dialogs->add([open] { close_on_quit(open); });
  if (open->id == 0) return finish(open, std::optional<std::string>());  // the program is quitting
  g_signal_connect(open->dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->dialog));
}

struct ShowRequest {
  OpenChooser* open;
  GtkFileChooserAction action;
  FileFilter filter;
  std::optional<std::string> suggested_name;
};

gboolean run_show(gpointer data) {
  std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  show_chooser(request->open, request->action, request->filter,
               request->suggested_name ? &*request->suggested_name : nullptr);
  return G_SOURCE_REMOVE;
}

class GtkFileDialogs final : public FileDialogs {
 public:
  explicit GtkFileDialogs(Shell& shell) : m_shell(shell) {}

  Chosen pick_file(const FileFilter& filter) override {
    return choose(GTK_FILE_CHOOSER_ACTION_OPEN, filter, std::nullopt);
  }

  Chosen save_file(const FileFilter& filter, const std::string& suggested_name) override {
    return choose(GTK_FILE_CHOOSER_ACTION_SAVE, filter, suggested_name);
  }

 private:
  Chosen choose(GtkFileChooserAction action, const FileFilter& filter, std::optional<std::string> suggested_name) {
    if (m_shell.is_main_thread()) return Error("A file dialog cannot wait for its answer on the main thread.");
    auto* open = new OpenChooser;
    open->dialogs = &m_shell.open_dialogs();
    std::future<Chosen> answer = open->answer.get_future();
    // An idle source, not an invoke: the chooser must be built by the thread that runs the
    // loop, never by this one.
    g_idle_add(run_show, new ShowRequest{open, action, filter, std::move(suggested_name)});
    return answer.get();
  }

  Shell& m_shell;
};

}  // namespace

GtkFileFilter* make_gtk_file_filter(const FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.label.c_str());
  // A file passes when it matches one of the patterns; with no extensions the filter accepts
  // nothing.
  for (const std::string& extension : filter.extensions) {
    gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
  }
  return gtk_filter;
}

std::unique_ptr<FileDialogs> make_gtk_file_dialogs(Shell& shell) { return std::make_unique<GtkFileDialogs>(shell); }

}  // namespace dravik
