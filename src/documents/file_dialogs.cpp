/*
 * Connects the dialogs to the file system: a picked path is extracted into a named document, and
 * given text is written to a chosen path. A cancelled dialog ends either flow early as a success,
 * before any file is touched.
 */
#include "documents/file_dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

#include "core/json.h"
#include "core/os_error.h"
#include "documents/extract_text.h"

namespace dravik {
namespace {

// File names on Linux are arbitrary bytes, so invalid sequences are replaced before the name is
// used as text. GLib allocates the result, which is copied and then freed.
std::string valid_utf8(const std::string& bytes) {
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

Result<void> write_whole_file(const std::string& path, const std::string& contents) {
  // O_TRUNC empties an existing file at once, so a later write error leaves it partly written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error(os_error_text(errno));
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write's error is saved first.
      int error = errno;
      ::close(fd);
      return Error(os_error_text(error));
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only on close.
  if (::close(fd) != 0) return Error(os_error_text(errno));
  return {};
}

}  // namespace

std::string extracted_doc_json(const ExtractedDoc& doc) {
  std::string out = "{\"name\":";
  append_json_string(out, doc.name);
  out += ",\"text\":";
  append_json_string(out, doc.text);
  return out + "}";
}

Result<std::optional<ExtractedDoc>> pick_file_and_extract(FileDialogs& dialogs, const std::string& label,
                                                          const std::vector<std::string>& extensions) {
  std::optional<std::string> path = TRY(dialogs.pick_file(FileFilter{label, extensions}));
  if (!path) return std::optional<ExtractedDoc>();
  std::string name = final_path_component(*path);
  // A path without a usable final component falls back to the dialog's label.
  ExtractedDoc doc{name.empty() ? label : valid_utf8(name), TRY(extract_text(*path))};
  return std::optional<ExtractedDoc>(std::move(doc));
}

Result<bool> save_text_with_dialog(FileDialogs& dialogs, const std::string& suggested_name,
                                   const std::string& contents) {
  std::optional<std::string> path = TRY(dialogs.save_file(FileFilter{"Markdown", {"md"}}, suggested_name));
  if (!path) return false;
  TRY(write_whole_file(*path, contents));
  return true;
}

}  // namespace dravik
