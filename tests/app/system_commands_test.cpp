/*
 * Checks what resource_snapshot, sharing_status and tts_stop report for a state that the test
 * fills by hand. Each test first builds a state with or without a ResourceMonitor, then changes
 * its settings, requests or speech directly and reads the effect in the command's JSON.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/json.h"
#include "support/app_fixture.h"
#include "system/resource_monitor.h"

namespace dravik {
namespace {

class SystemCommands : public testing::AppFixture {
 protected:
  // Replaces the fixture's state, so anything set on the earlier one is gone. A null monitor means
  // there are no readings.
  void make_state(std::shared_ptr<ResourceMonitor> monitor) {
    state = std::make_shared<AppState>(data.path(), nullptr, nullptr, default_settings(), std::move(monitor));
  }

  Json call_json(const std::string& command) {
    auto answer = call(command);
    EXPECT_TRUE(answer.ok) << answer.text;
    // An answer that does not parse becomes a null Json, so the field checks that follow fail.
    return read_json(answer.text).value_or(Json());
  }
};

TEST_F(SystemCommands, ResourceSnapshotReadsStateAndProcess) {
  make_state(nullptr);
  // Without a monitor the memory reads 0 and sampled is false, but the pid and all six tasks are
  // still listed.
  Json none = call_json("resource_snapshot");
  EXPECT_EQ(none["sampled"], false);
  EXPECT_EQ(none["memory_mb"], 0.0);
  EXPECT_EQ(none["pid"], static_cast<std::uint32_t>(::getpid()));
  ASSERT_EQ(none["tasks"].size(), 6u);

  make_state(ResourceMonitor::create().value());
  state->settings.with([](Settings& settings) {
    settings.detect_interval_secs = 9;
    settings.whisper_model = "small.en";
  });
  // Two entries with null values are enough for "2 in flight", as requests are counted by entry.
  state->ai_requests.with([](auto& requests) {
    requests["a"] = nullptr;
    requests["b"] = nullptr;
  });
  // A sleeping child process stands in for the speech program; it lasts 5 s, so tts_stop below has
  // something to end.
  state->speech.with([](std::optional<ChildProcess>& speech) {
    speech.emplace(ChildProcess::start("sleep", {"5"}).release_value());
  });
  Json live = call_json("resource_snapshot");
  EXPECT_EQ(live["sampled"], true);
  EXPECT_GT(live["memory_mb"].get<double>(), 0.5);
  EXPECT_EQ(live["tasks"][0]["detail"], "Checks the microphone every 9 s");
  EXPECT_EQ(live["tasks"][2]["detail"], "Not loaded; loads when capture starts");
  EXPECT_EQ(live["tasks"][3]["detail"], "2 in flight");
  EXPECT_EQ(live["tasks"][4]["detail"], "Speaking");

  auto stopped = call("tts_stop");
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.text, "null");
  EXPECT_FALSE(state->speech.lock()->has_value());
  EXPECT_EQ(call_json("resource_snapshot")["tasks"][4]["detail"], "Silent");
  EXPECT_EQ(call("tts_stop").text, "null");  // nothing speaks: still fine
}

TEST_F(SystemCommands, SharingStatusReportsTheSetting) {
  make_state(nullptr);
  state->settings.with([](Settings& settings) { settings.hide_from_capture = true; });
  Json status = call_json("sharing_status");
  EXPECT_EQ(status["hidden_from_capture"], true);
  EXPECT_EQ(status["capturing"], false);
  EXPECT_EQ(status["os_reports_sharing"], false);
  // Only the key is checked, since its value may depend on what runs on the machine.
  EXPECT_TRUE(status.contains("call_app"));
  EXPECT_EQ(call("tts_speak").ok, false) << "the text argument is required";
}

}  // namespace
}  // namespace dravik
