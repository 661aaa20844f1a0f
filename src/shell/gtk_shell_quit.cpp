// Quitting: every page writes what it still owes (text typed inside its save delay), and the
// work the quit waits for (a capture's stop) ends, before the process ends.

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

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

void GtkShell::finish_quit() {
  const QuitWork& work = m->hooks.before_exit;
  const gint64 start = g_get_monotonic_time();
  // The work runs beside the pages' saves; its events and shell calls need the loop served.
  auto done = std::make_shared<std::atomic<bool>>(true);
  if (work.run) {
    done->store(false);
    try {
      std::thread([this, done, run = work.run, what = work.what] {
        try {
          run(*this);
        } catch (...) {
          diag_log("quit: " + what + " failed");
        }
        done->store(true);
      }).detach();
    } catch (const std::system_error&) {
      diag_log("failed to spawn thread");
      done->store(true);
    }
  }
  ask_pages_to_save(kQuitSaveWait);
  const auto spent = std::chrono::milliseconds((g_get_monotonic_time() - start) / 1000);
  const auto left = std::max(work.limit - spent, std::chrono::milliseconds(0));
  if (!pump_until([&] { return done->load(); }, left))
    diag_log("quit: " + work.what + " had not ended after " + std::to_string(work.limit.count()) +
             " ms; quitting without it");
}

}  // namespace dravik
