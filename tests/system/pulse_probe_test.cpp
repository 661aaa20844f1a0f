/*
 * Runs the microphone probe and the meeting detector against a live PulseAudio server. NullSource
 * provides a microphone, and NamedRecorder records from it under a chosen process name, so the
 * real probe and process list see what looks like a call. Streams appear and vanish with a delay,
 * so wait_for_mic polls before a test goes on. Tests that need the server are skipped or failed by
 * DRAVIK_REQUIRE_SERVICE when it is missing.
 */
#include <gtest/gtest.h>
#include <cstdio>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/child_process.h"
#include "documents/scratch_dir.h"
#include "service_env.h"
#include "system/meeting_detector.h"
#include "system/microphone_probe.h"
#include "system/process_list.h"
#include "system/sharing_status.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// A private null source (not a monitor), loaded for the test and removed afterwards.
class NullSource {
 public:
  NullSource() {
    FILE* out = ::popen("pactl load-module module-null-source source_name=dravik_test_source", "r");
    if (!out) return;
    char line[64] = {};
    // pactl prints the new module's index. If loading fails there is no line, m_module stays empty
    // and the destructor unloads nothing.
    if (std::fgets(line, sizeof line, out)) m_module = std::to_string(std::atoi(line));
    ::pclose(out);
  }
  ~NullSource() {
    if (!m_module.empty()) std::system(("pactl unload-module " + m_module).c_str());
  }

 private:
  std::string m_module;
};

// A recorder whose process is named like a call program: parec started through a link.
class NamedRecorder {
 public:
  // On Linux a process takes its comm name from the file name it was started by, here the link and
  // not parec. create_symlink throws if the link exists, so a name can be used once per folder
  // unless its link is removed.
  NamedRecorder(const testing::ScratchDir& dir, const std::string& name, const std::string& device) {
    std::string link = dir.path() + "/" + name;
    std::filesystem::create_symlink("/usr/bin/parec", link);
    auto started = ChildProcess::start(link, {"--record", "--device=" + device, "--raw"});
    if (started) m_child.emplace(started.release_value());
  }
  ~NamedRecorder() { stop(); }
  // Clearing m_child makes a second call do nothing, so the destructor may follow an explicit
  // stop.
  void stop() {
    if (m_child) (void)m_child->terminate_and_wait();
    m_child.reset();
  }
  // True from a successful start until stop(); it does not check that the process is still alive.
  bool running() const { return m_child.has_value(); }

 private:
  std::optional<ChildProcess> m_child;
};

// Tries 50 times with 50 ms between, so it gives up after about 2.5 s plus the time the probes
// take.
bool wait_for_mic(bool wanted) {
  for (int i = 0; i < 50; ++i) {
    if (microphone_in_use() == wanted) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(PulseMicrophone, CountsRecordingsFromRealSourcesOnly) {
  DRAVIK_REQUIRE_SERVICE(testing::pulse_available(), "PulseAudio");
  NullSource source;
  testing::ScratchDir dir;
  EXPECT_TRUE(wait_for_mic(false));
  {
    NamedRecorder monitor_recorder(dir, "monitor-rec", "dravik_speakers.monitor");
    ASSERT_TRUE(monitor_recorder.running());
    // The expected answer is the same as before the recorder started, so there is no change to
    // poll for, and a fixed pause gives the stream time to appear.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(microphone_in_use()) << "a monitor source is not a microphone";
  }
  NamedRecorder recorder(dir, "mic-rec", "dravik_test_source");
  ASSERT_TRUE(recorder.running());
  EXPECT_TRUE(wait_for_mic(true));
  recorder.stop();
  EXPECT_TRUE(wait_for_mic(false));
}

TEST(PulseMicrophone, NoServerMeansFreeWithinTheTimeOut) {
  const char* saved = std::getenv("PULSE_SERVER");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards saved only
  // tells whether the variable was set at all.
  std::string keep = saved ? saved : "";
  ::setenv("PULSE_SERVER", "unix:/nonexistent/dravik.sock", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(microphone_in_use(500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  if (saved) {
    ::setenv("PULSE_SERVER", keep.c_str(), 1);
  } else {
    ::unsetenv("PULSE_SERVER");
  }
}

TEST(PulseMeetingDetection, ReportsACallProgramOncePerBusyPeriod) {
  DRAVIK_REQUIRE_SERVICE(testing::pulse_available(), "PulseAudio");
  NullSource source;
  testing::ScratchDir dir;
  ASSERT_TRUE(wait_for_mic(false));

  std::vector<std::string> reports;
  // Declared after source and dir, so the recorder stops before its source is unloaded and its
  // folder removed.
  std::optional<NamedRecorder> call;
  int pass = 0;
  DetectorHooks hooks;
  hooks.read_settings = [] { return std::pair<bool, std::uint64_t>{true, 4}; };
  hooks.capturing = [] { return false; };
  hooks.microphone_in_use = [] { return microphone_in_use(); };
  hooks.process_names = [] { return list_process_names(); };
  // Each "sleep" moves the scripted call on: it starts at pass 2, ends at pass 6, and a second
  // call starts at pass 8.
  hooks.sleep = [&](std::chrono::seconds) {
    // The requested seconds are ignored, so the test does not wait out the interval of 4. Waiting
    // for the microphone here makes the next reading see the change, which ties the reports to
    // passes 2 and 8.
    ++pass;
    if (pass == 2 || pass == 8) {
      call.emplace(dir, pass == 2 ? "zoom" : "Discord", "dravik_test_source");
      wait_for_mic(true);
    }
    if (pass == 6) {
      call.reset();
      wait_for_mic(false);
      std::filesystem::remove(dir.path() + "/zoom");
    }
  };
  hooks.on_meeting = [&](const std::string& app) { reports.push_back(app + "@" + std::to_string(pass)); };
  // Running on to pass 10 leaves room for a wrong second report of Discord to show up.
  hooks.keep_running = [&] { return pass < 10; };
  run_meeting_detector(hooks);
  EXPECT_EQ(reports, (std::vector<std::string>{"Zoom@2", "Discord@8"}));

  // The second recorder is still running after the loop, so a one-off status must find the same
  // program.
  SharingStatus status = probe_sharing_status(false, false, {[] { return microphone_in_use(); },
                                                             [] { return list_process_names(); }});
  EXPECT_TRUE(status.mic_in_use);
  EXPECT_EQ(status.call_app, "Discord");
}

}  // namespace
}  // namespace dravik
