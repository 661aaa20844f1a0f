#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace dravik {

class Shell;

struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;  // without dots; matched in any letter case
};

// The system's open and save dialogs. Nothing (success without a value) means cancelled.
// Errors are the dialog service's description.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual Result<std::optional<std::string>> pick_file(const FileFilter& filter) = 0;
  // The dialog asks before an existing file is replaced.
  virtual Result<std::optional<std::string>> save_file(const FileFilter& filter, const std::string& suggested_name) = 0;
};

// GTK file choosers, shown on the thread that runs GLib's default main context (the shell's
// main thread) while that loop goes on; callers on other threads block until the user answers
// or a quit closes the chooser (cancelled). Called on the main thread they fail. The shell must
// outlive the object.
std::unique_ptr<FileDialogs> make_gtk_file_dialogs(Shell& shell);

struct ExtractedDoc {
  std::string name;  // the file's name with its extension, no folder; valid UTF-8
  std::string text;
};

// {"name":…,"text":…}
std::string extracted_doc_json(const ExtractedDoc& doc);

// Lets the user pick one file and extracts its text. Nothing when cancelled; errors are the
// dialog's or the extraction's text unchanged. Blocking.
Result<std::optional<ExtractedDoc>> pick_file_and_extract(FileDialogs& dialogs, const std::string& label,
                                                          const std::vector<std::string>& extensions);

// Asks where to save a Markdown file and writes `contents` there exactly (created, or an
// existing file emptied and replaced). False when cancelled. Error: the dialog's or the
// operating system's text. Blocking.
Result<bool> save_text_with_dialog(FileDialogs& dialogs, const std::string& suggested_name,
                                   const std::string& contents);

}  // namespace dravik
