/*
 * Runs the commands that need a file dialog or a screen capture, both of which would block the
 * caller. Each handler is a coroutine that owns its message, reads its arguments, hands the slow
 * part to the blocking pool with co_await, and answers once the result is back. The dialogs come
 * from file_dialogs(), while the capture also switches the windows' privacy around the wait.
 */
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "core/json.h"
#include "core/runtime.h"
#include "desktop/window_control.h"
#include "documents/file_dialogs.h"
#include "screenshot/capture_screenshot.h"
#include "shell/shell.h"

namespace dravik {
namespace {

// Tests put scripted dialogs into the shell's state registry; the program uses GTK's.
std::shared_ptr<FileDialogs> file_dialogs(Shell& shell) {
  if (auto registered = shell.state<FileDialogs>()) return registered;
  return std::shared_ptr<FileDialogs>(make_gtk_file_dialogs(shell));
}

struct FileKind {
  std::string_view kind;
  std::string label;
  std::vector<std::string> extensions;
};

const FileKind kFileKinds[] = {
    {"document", "Documents", {"pdf", "docx", "txt", "md"}},
    {"resume", "Resume", {"pdf", "docx"}},
};

Task pick_and_extract(Shell& shell, AppState&, InvokeMessage message) {
  auto kind = read_text_arg(message, "kind");
  if (!kind.ok()) co_return reply_error(message, kind.error().message());
  const FileKind* chosen = nullptr;
  for (const FileKind& known : kFileKinds) {
    // Kinds match exactly: "resume" selects the label "Resume" with pdf and docx, while "Resume"
    // leaves chosen null and is answered as an unknown kind.
    if (known.kind == kind.value()) chosen = &known;
  }
  if (!chosen) co_return reply_error(message, "Unknown file kind: " + kind.value());
  // file_dialogs() runs here, in the capture, so the shell is used before the work moves to a pool
  // thread; the closure then holds its own share of the dialogs.
  auto work = [dialogs = file_dialogs(shell), label = chosen->label, extensions = chosen->extensions] {
    return pick_file_and_extract(*dialogs, label, extensions);
  };
  auto picked = co_await blocking(work);
  if (!picked.ok()) co_return reply_error(message, picked.error().message());
  // An empty result is not a failure: the page gets null and no error.
  reply_value(message, picked.value() ? extracted_doc_json(*picked.value()) : "null");
}

Task save_text_file(Shell& shell, AppState&, InvokeMessage message) {
  auto file_name = read_text_arg(message, "fileName");
  if (!file_name.ok()) co_return reply_error(message, file_name.error().message());
  auto contents = read_text_arg(message, "contents");
  if (!contents.ok()) co_return reply_error(message, contents.error().message());
  auto work = [dialogs = file_dialogs(shell), name = file_name.release_value(), text = contents.release_value()] {
    return save_text_with_dialog(*dialogs, name, text);
  };
  auto saved = co_await blocking(work);
  if (!saved.ok()) co_return reply_error(message, saved.error().message());
  // False is an ordinary answer too, kept apart from the error reply above.
  reply_value(message, saved.value() ? "true" : "false");
}

// The windows are protected for the capture and given back the user's setting afterwards,
// whatever the outcome.
Task screenshot_capture(Shell& shell, AppState& state, InvokeMessage message) {
  apply_capture_privacy(shell, true);
  auto shot = co_await blocking([] { return capture_screenshot(); });
  // Read after the capture, not before it, so a change the user made while the capture ran is the
  // value that gets applied.
  bool hidden = state.settings.with([](Settings& settings) { return settings.hide_from_capture; });
  // Has to come before the error check below, or a failed capture would leave the windows
  // protected against the user's setting.
  apply_capture_privacy(shell, hidden);
  if (!shot.ok()) co_return reply_error(message, shot.error().message());
  std::string json;
  // reply_value() takes JSON text, so the plain string must be quoted and escaped first.
  append_json_string(json, shot.value());
  reply_value(message, std::move(json));
}

}  // namespace

void register_file_commands(CommandTable& table) {
  table.add_async("pick_and_extract", pick_and_extract);
  table.add_async("save_text_file", save_text_file);
  table.add_async("screenshot_capture", screenshot_capture);
}

}  // namespace dravik
