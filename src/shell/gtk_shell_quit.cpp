// Quitting: every page writes what it still owes (text typed inside its save delay) before the
// process ends.

#include <memory>
#include <string>

#include "core/diag_log.h"
#include "shell/bridge.h"
#include "shell/gtk_shell_impl.h"

namespace dravik {
namespace {

// Shared by the wait and each window's callback, which may come after the wait gave up.
struct PageAnswers {
  int open = 0;
};

void on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageAnswers>> answers(
      static_cast<std::shared_ptr<PageAnswers>*>(data));
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  // A page whose listener failed, or that went away, has answered all the same.
  GErrorPtr error(raw);
  --(*answers)->open;
}

}  // namespace

bool GtkShell::ask_pages_to_save(std::chrono::milliseconds limit) {
  auto answers = std::make_shared<PageAnswers>();
  GObjectPtr<GCancellable> cancel(g_cancellable_new());
  // The function's result is the promise the page's listeners gave back; WebKit waits for it.
  const std::string body = "return " + event_script(kQuitEvent, "null");
  for (auto& [label, window] : m->windows) {
    ++answers->open;
    webkit_web_view_call_async_javascript_function(
        window->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        cancel.get(), on_page_answer, new std::shared_ptr<PageAnswers>(answers));
  }
  if (pump_until([&] { return answers->open == 0; }, limit)) return true;
  g_cancellable_cancel(cancel.get());
  diag_log("quit: " + std::to_string(answers->open) + " page(s) had not finished saving after " +
           std::to_string(limit.count()) + " ms");
  return false;
}

}  // namespace dravik
