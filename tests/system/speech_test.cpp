#include "system/speech.h"
#include "core/file_io.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "documents/scratch_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// Stands in for the shell: records its arguments and the text variable, then exits.
std::string recording_shell(const testing::ScratchDir& dir) {
  std::string path = dir.path() + "/recording-sh";
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << dir.path()
                      << "/args'\nprintf '%s' \"$DRAVIK_SPEAK\" > '" << dir.path() << "/text'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(SpawnSpeech, TextTravelsOnlyInTheEnvironment) {
  testing::ScratchDir dir;
  std::string shell = recording_shell(dir);
  for (std::string text : {std::string("Tell me about yourself."), std::string("--help -w /tmp/out.wav"),
                           std::string("\"; touch pwned; echo \"$(id) `id` $HOME ' \\\n second line"),
                           std::string()}) {
    auto child = spawn_speech(text, shell);
    ASSERT_TRUE(child) << child.error().message();
    std::optional<int> status;
    for (int i = 0; i < 200 && !status; ++i) {
      status = child.value().try_wait().value_or(std::nullopt);
      if (!status) std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.path() + "/text").value_or(std::string()), text);
    EXPECT_EQ(read_file(dir.path() + "/args").value_or(std::string()), std::string("-c\0exec espeak-ng -- \"$DRAVIK_SPEAK\"\0", 37));
  }
}

TEST(SpawnSpeech, MissingProgramIsTheSystemsError) {
  auto child = spawn_speech("hello", "/nonexistent/sh");
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message(), "No such file or directory (os error 2)");

  // Without espeak-ng on the search path the shell would start and exit at once; that must be
  // an error, not a speech that ended.
  testing::ScratchDir dir;
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir.path().c_str(), 1);
  auto missing = spawn_speech("hello", "/bin/sh");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// A long-running stand-in for a speech process.
ChildProcess sleeper() { return ChildProcess::start("sleep", {"30"}).release_value(); }

bool alive(std::uint32_t pid) {
  std::string state;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line[close + 2] != 'Z';
}

TEST(SpeechSlot, StopReplaceAndWatch) {
  SpeechSlot slot;
  stop_speaking(slot);  // nothing speaks: nothing happens
  EXPECT_FALSE(slot.lock()->has_value());

  // A replaced speech's watcher ends without touching the newer process, and the first
  // process is ended.
  ChildProcess first = sleeper();
  std::uint32_t first_pid = first.id();
  store_speech(slot, std::move(first));
  std::thread first_watch([&] { watch_speech_process(slot, first_pid, 20ms); });
  stop_speaking(slot);
  ChildProcess second = sleeper();
  std::uint32_t second_pid = second.id();
  store_speech(slot, std::move(second));
  first_watch.join();
  EXPECT_FALSE(alive(first_pid));
  ASSERT_TRUE(slot.lock()->has_value());
  EXPECT_EQ((*slot.lock())->id(), second_pid);

  // A process stored by a concurrent speak is displaced and ended, not left talking.
  ChildProcess third = sleeper();
  std::uint32_t third_pid = third.id();
  store_speech(slot, std::move(third));
  EXPECT_FALSE(alive(second_pid));

  // Stop while a watcher waits: the process ends at once and the watcher returns.
  auto started = std::chrono::steady_clock::now();
  std::thread third_watch([&] { watch_speech_process(slot, third_pid, 20ms); });
  stop_speaking(slot);
  third_watch.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_FALSE(alive(third_pid));
  EXPECT_FALSE(slot.lock()->has_value());

  // A process that ends by itself is cleared by its watcher.
  ChildProcess quick = ChildProcess::start("true", {}).release_value();
  std::uint32_t quick_pid = quick.id();
  store_speech(slot, std::move(quick));
  watch_speech_process(slot, quick_pid, 10ms);
  EXPECT_FALSE(slot.lock()->has_value());
}

}  // namespace
}  // namespace dravik
