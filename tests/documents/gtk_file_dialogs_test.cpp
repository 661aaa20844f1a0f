/*
 * Checks the extension filter directly, then runs real open and save dialogs with scripted
 * keystrokes. A dialog call occupies the test thread until the dialog ends, so the keys for it are
 * queued on a background thread just beforehand. The dialog cases share one scratch folder and one
 * shell and run in sequence, each expecting the previous dialog to be closed.
 */
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "documents/file_dialogs.h"
#include "core/file_io.h"
#include "documents/gtk_file_filter.h"
#include "documents/scratch_dir.h"
#include "support/recording_shell.h"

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

TEST(GtkFileDialogs, PickCancelAndConfirmBeforeReplacing) {
  NEED_DISPLAY();
  testing::ScratchDir dir;
  std::string notes = dir.write("Notes.TXT", "The quick brown fox jumps over the lazy dog again.");
  testing::RecordingShell shell;  // this thread is its main thread
  auto dialogs = make_gtk_file_dialogs(shell);

  keys_later({"key ctrl+l", "type --delay 5 '" + notes + "'", "key Return"});
  auto picked = pick_file_and_extract(*dialogs, "Documents", {"pdf", "docx", "txt", "md"});
  ASSERT_TRUE(picked) << picked.error().message();
  // The outer result says the call worked, the inner one whether a file was chosen; cancelling is
  // a success with no value.
  ASSERT_TRUE(picked.value());
  EXPECT_EQ(picked.value()->name, "Notes.TXT");

  keys_later({"key Escape"});
  auto cancelled = pick_file_and_extract(*dialogs, "Resume", {"pdf", "docx"});
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled.value());

  // Saving over an existing file asks first: declining there and cancelling keeps the file.
  std::string existing = dir.write("export.md", "keep me");
  // Ctrl+A lets the typed path replace the suggested name. Return raises the replace question, the
  // first Escape declines it and the second closes the dialog.
  keys_later({"key ctrl+a", "type --delay 5 '" + existing + "'", "key Return", "key Escape", "key Escape"});
  auto declined = save_text_with_dialog(*dialogs, "Weekly.md", "new text");
  ASSERT_TRUE(declined) << declined.error().message();
  EXPECT_FALSE(declined.value());
  EXPECT_EQ(read_file(existing).value_or(std::string()), "keep me");

  std::string fresh = dir.path() + "/fresh.md";
  keys_later({"key ctrl+a", "type --delay 5 '" + fresh + "'", "key Return"});
  auto saved = save_text_with_dialog(*dialogs, "Weekly.md", "new text\r\n");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_TRUE(saved.value());
  EXPECT_EQ(read_file(fresh).value_or(std::string()), "new text\r\n");
}

}  // namespace
}  // namespace dravik
