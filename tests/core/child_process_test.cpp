/*
 * Runs small programs through ChildProcess and start_detached and checks what they receive, how
 * their end is reported and that they are cleaned up. wait_for_exit polls try_wait, so a child
 * that hangs fails its test instead of blocking it, and zombie_children asks the kernel, not the
 * class, about unreaped children. Once try_wait has reported an exit status, a further call is an
 * error, so the status must be kept.
 */
#include "core/child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/file_io.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using dravik::testing::TempDir;

std::optional<int> wait_for_exit(ChildProcess& child) {
  // 500 rounds of 10 ms, about 5 s. Both a timeout and an error give nullopt, which equals no
  // expected exit status.
  for (int i = 0; i < 500; ++i) {
    auto status = child.try_wait();
    if (!status.ok()) return std::nullopt;
    if (status.value()) return status.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Zombie children of this process, found through /proc.
int zombie_children() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // A program name may itself contain ')', so the last one ends it: "42 (a) b) Z 7" gives state
    // Z and parent 7.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' && parent == getpid()) {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  // Passed as the word after the script, which sh takes as $0, so "$@" holds just the three words
  // under test.
  auto out = dir.path() / "out";
  // Each argument is one word for the program, also when it looks like shell syntax.
  auto child = ChildProcess::start("sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out.string(), "a b", "$(id)", ";x"});
  ASSERT_TRUE(child.ok()) << child.error().message();
  EXPECT_EQ(wait_for_exit(child.value()), 0);
  EXPECT_EQ(read_file(out).value(), "a b|$(id)|;x|");
}

TEST(ChildProcess, ExtraEnvironmentAndExitStatus) {
  ChildOptions options;
  options.environment = {{"DRAVIK_TEST_TEXT", "it's \"quoted\"; $HOME"}};
  // Status 3 shows that the comparison held; a mismatch would end with 1.
  auto child = ChildProcess::start("sh", {"-c", "[ \"$DRAVIK_TEST_TEXT\" = 'it'\\''s \"quoted\"; $HOME' ] && exit 3"}, options);
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(wait_for_exit(child.value()), 3);
  EXPECT_FALSE(child.value().try_wait().ok());  // spent after reporting its end
}

TEST(ChildProcess, StartFailureGivesTheSystemsMessage) {
  auto child = ChildProcess::start("dravik-no-such-program", {});
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(start_detached("/nonexistent/program", {}).error().message(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, TerminateEndsARunningChild) {
  auto child = ChildProcess::start("sleep", {"30"});
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child.value().try_wait().value(), std::nullopt);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(child.value().terminate_and_wait().ok());
  // Well under the 30 s of sleep, so the child was ended and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(child.value().terminate_and_wait().ok());  // again: nothing left to do
}

TEST(ChildProcess, NoZombieIsLeftBehind) {
  ASSERT_TRUE(start_detached("true", {}).ok());
  { auto dropped = ChildProcess::start("true", {}); }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
}  // namespace dravik
