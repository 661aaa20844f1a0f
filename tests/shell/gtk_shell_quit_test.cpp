// The shell's quit in this process: quit signals read on the main context, a repeat ignored, open
// dialogs closed, and the before-exit work run with the loop serving and given up on at its
// limit.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "gtk_shell_fixture.h"
#include "shell/quit_signals.h"

namespace dravik::testing {
namespace {

using namespace std::chrono_literals;

// As in the program: before the shared libraries' initialisers start their threads.
void block_before_any_thread(int, char**, char**) { block_quit_signals(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const block_at_load)(int, char**, char**) =
    block_before_any_thread;

bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(QuitSignalWatch, ReportsEachBlockedQuitSignalRepeatsIncluded) {
  std::vector<int> seen;
  auto watch = QuitSignalWatch::create([&](int signal_number) { seen.push_back(signal_number); });
  ASSERT_TRUE(watch) << watch.error().message();
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const std::size_t before = seen.size();
    ASSERT_EQ(::kill(::getpid(), signal_number), 0);
    ASSERT_TRUE(iterate_until([&] { return seen.size() > before; }, 5s));
    EXPECT_EQ(seen.back(), signal_number);
  }
  EXPECT_EQ(seen.size(), 4u);
}

// What the diagnostic log wrote to standard error meanwhile.
class CapturedLog {
 public:
  CapturedLog() { ::testing::internal::CaptureStderr(); }
  ~CapturedLog() { text(); }
  std::string text() {
    if (!m_done) m_text = ::testing::internal::GetCapturedStderr();
    m_done = true;
    return m_text;
  }

 private:
  bool m_done = false;
  std::string m_text;
};

struct ShellQuit : ::testing::Test {
  TestSite site{"data:,"};
  std::unique_ptr<GtkShell> shell;
  std::atomic<int> exit_events{0};

  std::unique_ptr<GtkShell> make(QuitWork before_exit) {
    ShellContext context;
    context.product_name = "Dravik";
    context.windows = {WindowConfig{.label = "main", .url = "index.html", .title = "Shell Quit Test", .width = 480, .height = 320}};
    context.policy = {{"default-src", {"'self'"}}};
    context.assets = site.table;
    context.grants = BuiltinGrants({{"main", {"dialog.ask", "window.is_visible"}}});
    ShellHooks hooks;
    hooks.on_run_event = [this](Shell&, RunEventKind kind) {
      if (kind == RunEventKind::exit) ++exit_events;
    };
    hooks.before_exit = std::move(before_exit);
    auto built = GtkShell::create(std::move(context), std::move(hooks));
    EXPECT_TRUE(built.ok()) << built.error().message();
    return built ? built.release_value() : nullptr;
  }

  // Yes/no dialogs on screen, as the main thread sees them.
  int open_dialogs() {
    return shell->call_on_main([] {
      int open = 0;
      GList* windows = gtk_window_list_toplevels();
      for (GList* w = windows; w; w = w->next) open += GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data));
      g_list_free(windows);
      return open;
    });
  }
};

// SIGTERM while two questions are open (one a page's, one a thread's) and the before-exit work is
// still busy: both answer "no", the work is served by the loop, a repeat during the quit is read
// and changes nothing, and the exit event comes once.
TEST_F(ShellQuit, ASignalClosesOpenDialogsAndWaitsForTheWorkBeforeExit) {
  if (!have_display()) GTEST_SKIP() << "no display";
  std::atomic<bool> work_done{false};
  shell = make({[&](Shell& target) {
                  std::this_thread::sleep_for(400ms);
                  // A shell call from the work is answered: the loop still runs.
                  work_done = target.call_on_main([] { return true; });
                },
                "the test's work", 5s});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->start().ok());
  ASSERT_TRUE(wait_ready(*shell, "main"));
  run_js(*shell, "main", R"(
    window.__ASKED__ = window.call({kind: 'builtin', name: 'dialog.ask', args: {title: 'Leave?', message: 'From the page.'}});
    return null;)");
  auto asked = std::async(std::launch::async, [&] { return shell->ask("Keep going?", "From a thread."); });
  ASSERT_TRUE(shell->pump_until([&] { return open_dialogs() == 2; }, 10s));

  std::thread repeat([&] {
    while (!shell->quitting()) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    ::kill(::getpid(), SIGTERM);
  });
  ::kill(::getpid(), SIGTERM);
  CapturedLog log;
  EXPECT_EQ(shell->run_until_quit(), 0);
  repeat.join();
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGTERM)) << "the repeat was left unread";

  ASSERT_EQ(asked.wait_for(0s), std::future_status::ready);
  auto answer = asked.get();
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_FALSE(answer.value());
  EXPECT_EQ(open_dialogs(), 0);
  EXPECT_EQ(run_js(*shell, "main", "return await window.__ASKED__;"), R"({"ok":false})");
  EXPECT_TRUE(work_done.load());
  EXPECT_EQ(exit_events.load(), 1);
  const std::string text = log.text();
  const std::string line = "[dravik] quit on signal SIGTERM\n";
  const auto first = text.find(line);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("quit on signal", first + line.size()), std::string::npos) << text;
  EXPECT_EQ(text.find("had not ended"), std::string::npos) << text;

  // Dialogs asked for once the quit began are never shown.
  auto later = std::async(std::launch::async, [&] { return shell->ask("Late?", "After the quit."); });
  ASSERT_TRUE(shell->pump_until([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
  EXPECT_FALSE(later.get().value_or(true));
  EXPECT_EQ(open_dialogs(), 0);
}

// Work that overruns its limit is left behind with a line in the log; the quit goes on.
TEST_F(ShellQuit, WorkBeforeExitIsGivenUpOnAtItsLimit) {
  if (!have_display()) GTEST_SKIP() << "no display";
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> work_ended{false};
  shell = make({[&, released](Shell&) {
                  released.wait();
                  work_ended = true;
                },
                "the stuck work", 400ms});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->start().ok());
  ASSERT_TRUE(wait_ready(*shell, "main"));
  shell->exit(0);
  CapturedLog log;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(shell->run_until_quit(), 0);
  const auto spent = std::chrono::steady_clock::now() - started;
  EXPECT_GE(spent, 400ms);
  EXPECT_LT(spent, 3s);
  EXPECT_EQ(exit_events.load(), 1);
  EXPECT_NE(log.text().find("[dravik] quit: the stuck work had not ended after 400 ms; quitting without it\n"),
            std::string::npos)
      << log.text();
  // The work thread still holds the shell: let it end before the shell goes.
  release.set_value();
  EXPECT_TRUE(iterate_until([&] { return work_ended.load(); }, 5s));
}

}  // namespace
}  // namespace dravik::testing
