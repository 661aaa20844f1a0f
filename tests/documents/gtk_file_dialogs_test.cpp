#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "documents/file_dialogs.h"
#include "core/file_io.h"
#include "documents/gtk_file_filter.h"
#include "documents/scratch_dir.h"
#include "support/recording_shell.h"

// The caches fontconfig keeps for the life of the process, which the sanitizer build's leak
// check would report at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace dravik {
namespace {

using namespace std::chrono_literals;

// The static makes GTK initialisation run once, and only if DISPLAY is set; later tests reuse the
// stored answer.
bool gtk_ready() {
  static bool ready = std::getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  return ready;
}

// A macro because FAIL and GTEST_SKIP return from the enclosing function; inside a helper they
// would leave only the helper and the test body would carry on.
#define NEED_DISPLAY()                                                      \
  do {                                                                      \
    if (!gtk_ready()) {                                                     \
      const char* required = std::getenv("DRAVIK_REQUIRE_SERVICES");        \
      if (required && std::string(required) == "1") FAIL() << "no X server"; \
      GTEST_SKIP() << "no X server";                                        \
    }                                                                       \
  } while (0)

bool accepts(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  // Tells GTK which fields of the struct are filled, so the filter can judge by display name
  // alone.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

TEST(GtkFileFilter, MatchesExtensionsInAnyCase) {
  NEED_DISPLAY();
  // Sinking a floating reference makes the test its owner, which the unref calls at the end
  // balance.
  GtkFileFilter* documents = g_object_ref_sink(make_gtk_file_filter({"Documents", {"pdf", "docx", "txt", "md"}}));
  GtkFileFilter* resume = g_object_ref_sink(make_gtk_file_filter({"Resume", {"pdf", "docx"}}));
  EXPECT_STREQ(gtk_file_filter_get_name(documents), "Documents");
  for (const char* name : {"cv.pdf", "CV.PDF", "Letter.DocX", "notes.Md", "a.b.txt"}) {
    EXPECT_TRUE(accepts(documents, name)) << name;
  }
  // Near misses: "pdf" has no dot, and "archive.docx.zip" has a listed extension that is not the
  // last one.
  for (const char* name : {"cv.pdfx", "pdf", "image.png", "notes.md.bak", "archive.docx.zip"}) {
    EXPECT_FALSE(accepts(documents, name)) << name;
  }
  EXPECT_TRUE(accepts(resume, "CV.Pdf"));
  EXPECT_FALSE(accepts(resume, "cv.txt"));
  g_object_unref(documents);
  g_object_unref(resume);
}

// Drives the dialog as a user would, with xdotool keystrokes into the focused window.
void keys_later(std::vector<std::string> steps) {
  // The steps are moved into the thread because it is detached and outlives this call. Each step
  // waits 700 ms first, so three steps take at least 2.1 seconds and the dialog has time to
  // appear.
  std::thread([steps = std::move(steps)] {
    for (const std::string& step : steps) {
      std::this_thread::sleep_for(700ms);
      std::string command = "xdotool " + step + " >/dev/null 2>&1";  // fixed test text
      (void)std::system(command.c_str());
    }
  }).detach();
}

// Runs `work` on a thread of its own, as the program's blocking pool does, while this thread
// serves the main loop the chooser lives on.
template <typename F>
auto off_main(F work) -> std::invoke_result_t<F> {
  auto answer = std::async(std::launch::async, std::move(work));
  while (answer.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return answer.get();
}

TEST(GtkFileDialogs, PickCancelAndConfirmBeforeReplacing) {
  NEED_DISPLAY();
  testing::ScratchDir dir;
  std::string notes = dir.write("Notes.TXT", "The quick brown fox jumps over the lazy dog again.");
  testing::RecordingShell shell;  // this thread is its main thread
  auto dialogs = make_gtk_file_dialogs(shell);
  const auto pick = [&](const std::string& label, std::vector<std::string> extensions) {
    return off_main([&] { return pick_file_and_extract(*dialogs, label, extensions); });
  };
  const auto save = [&](const std::string& name, const std::string& text) {
    return off_main([&] { return save_text_with_dialog(*dialogs, name, text); });
  };

  keys_later({"key ctrl+l", "type --delay 5 '" + notes + "'", "key Return"});
  auto picked = pick("Documents", {"pdf", "docx", "txt", "md"});
  ASSERT_TRUE(picked) << picked.error().message();
  ASSERT_TRUE(picked.value());
  EXPECT_EQ(picked.value()->name, "Notes.TXT");

  keys_later({"key Escape"});
  auto cancelled = pick("Resume", {"pdf", "docx"});
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled.value());

  // Saving over an existing file asks first: declining there and cancelling keeps the file.
  std::string existing = dir.write("export.md", "keep me");
  keys_later({"key ctrl+a", "type --delay 5 '" + existing + "'", "key Return", "key Escape", "key Escape"});
  auto declined = save("Weekly.md", "new text");
  ASSERT_TRUE(declined) << declined.error().message();
  EXPECT_FALSE(declined.value());
  EXPECT_EQ(read_file(existing).value_or(std::string()), "keep me");

  std::string fresh = dir.path() + "/fresh.md";
  keys_later({"key ctrl+a", "type --delay 5 '" + fresh + "'", "key Return"});
  auto saved = save("Weekly.md", "new text\r\n");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_TRUE(saved.value());
  EXPECT_EQ(read_file(fresh).value_or(std::string()), "new text\r\n");
}

// Whether GTK's replace question is up inside a chooser.
bool question_shown() {
  GList* windows = gtk_window_list_toplevels();
  bool any = false;
  for (GList* w = windows; w; w = w->next) {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(w->data));
    any = any || (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
                  parent && GTK_IS_FILE_CHOOSER_DIALOG(parent));
  }
  g_list_free(windows);
  return any;
}

// A quit read inside the loop GTK runs for its replace question (as a quit signal is): the
// question is answered as a cancel, the chooser goes once that loop has returned, the save
// answers as a cancel does and the existing file is untouched. GTK's criticals are fatal here.
TEST(GtkFileDialogs, AQuitDuringTheReplaceQuestionCancelsTheSave) {
  NEED_DISPLAY();
  testing::ScratchDir dir;
  std::string existing = dir.write("export.md", "keep me");
  testing::RecordingShell shell;
  auto dialogs = make_gtk_file_dialogs(shell);
  struct Quit {
    testing::RecordingShell* shell;
    std::chrono::steady_clock::time_point give_up;
    bool inside_the_question = false;
  } quit{&shell, std::chrono::steady_clock::now() + 20s};
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* quit = static_cast<Quit*>(data);
        const bool up = question_shown();
        if (!up && std::chrono::steady_clock::now() < quit->give_up) return G_SOURCE_CONTINUE;
        quit->inside_the_question = up && g_main_depth() > 1;
        quit->shell->exit(0);
        return G_SOURCE_REMOVE;
      },
      &quit);
  const GLogLevelFlags fatal =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  keys_later({"key ctrl+a", "type --delay 5 '" + existing + "'", "key Return"});
  auto answer = off_main([&] { return save_text_with_dialog(*dialogs, "Weekly.md", "new text"); });
  // Released from the outermost loop, after the answer.
  const auto any_mapped = [] {
    GList* windows = gtk_window_list_toplevels();
    bool mapped = false;
    for (GList* w = windows; w; w = w->next)
      mapped = mapped || gtk_widget_get_mapped(GTK_WIDGET(w->data));
    g_list_free(windows);
    return mapped;
  };
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (any_mapped() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(any_mapped());
  g_log_set_always_fatal(fatal);
  EXPECT_TRUE(quit.inside_the_question);
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_FALSE(answer.value());
  EXPECT_EQ(read_file(existing).value_or(std::string()), "keep me");
}

// A quit closes the open chooser, which answers as a cancel does; one asked for after the quit
// began is never shown. Called on the main thread, a chooser could not wait, so it fails.
TEST(GtkFileDialogs, AQuitClosesTheOpenChooserAndRefusesLaterOnes) {
  NEED_DISPLAY();
  testing::RecordingShell shell;
  auto dialogs = make_gtk_file_dialogs(shell);
  auto answer = std::async(std::launch::async, [&] { return dialogs->pick_file({"Documents", {"pdf"}}); });
  // Shown once a toplevel other than the hidden ones is mapped.
  const auto shown = [] {
    GList* windows = gtk_window_list_toplevels();
    bool any = false;
    for (GList* w = windows; w; w = w->next) any = any || gtk_widget_get_mapped(GTK_WIDGET(w->data));
    g_list_free(windows);
    return any;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!shown() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(shown());
  EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout);

  shell.exit(0);
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  auto closed = answer.get();
  ASSERT_TRUE(closed) << closed.error().message();
  EXPECT_FALSE(closed.value());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(shown());

  auto later = off_main([&] { return dialogs->save_file({"Markdown", {"md"}}, "Weekly.md"); });
  ASSERT_TRUE(later);
  EXPECT_FALSE(later.value());
  EXPECT_FALSE(shown());

  auto on_main = dialogs->pick_file({"Documents", {"pdf"}});
  ASSERT_FALSE(on_main);
  EXPECT_EQ(on_main.error().message(), "A file dialog cannot wait for its answer on the main thread.");
}

}  // namespace
}  // namespace dravik
