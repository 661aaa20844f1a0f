/*
 * Implements the dialog interface with GTK's native file chooser. Both operations copy their
 * arguments into a closure, run it on the main thread through the shell, and share one function
 * that builds the chooser, waits for the answer and turns it into a path, a cancellation or an
 * error. File extensions become glob patterns on the way.
 */
#include <gtk/gtk.h>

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

// The chooser is a reference-counted GObject, so dropping our reference replaces delete. It
// happens on every return path of run_chooser.
struct NativeDeleter {
  void operator()(GtkFileChooserNative* dialog) const { g_object_unref(dialog); }
};

// Runs on the main thread.
Result<std::optional<std::string>> run_chooser(GtkFileChooserAction action, const FileFilter& filter,
                                               const std::string* suggested_name) {
  std::unique_ptr<GtkFileChooserNative, NativeDeleter> dialog(
      gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_add_filter(chooser, make_gtk_file_filter(filter));  // the chooser takes it
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Only saving passes a name, so this pointer also decides whether overwriting is confirmed.
  if (suggested_name) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested_name->c_str());
  }
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
  // Every response other than accept, including closing the window, counts as cancelled.
  if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::string>();
  gchar* filename = gtk_file_chooser_get_filename(chooser);
  // GTK returns null when the choice has no local path.
  if (!filename) return Error("The chosen file is not on this computer, so it cannot be opened.");
  std::string path(filename);
  g_free(filename);
  return std::optional<std::string>(std::move(path));
}

class GtkFileDialogs final : public FileDialogs {
 public:
  explicit GtkFileDialogs(Shell& shell) : m_shell(shell) {}

  Result<std::optional<std::string>> pick_file(const FileFilter& filter) override {
    return m_shell.call_on_main([filter] { return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, filter, nullptr); });
  }

  Result<std::optional<std::string>> save_file(const FileFilter& filter, const std::string& suggested_name) override {
    // The pointer refers to the closure's own copy of the name, which stays alive while
    // run_chooser runs.
    return m_shell.call_on_main(
        [filter, suggested_name] { return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, filter, &suggested_name); });
  }

 private:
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
