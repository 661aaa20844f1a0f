/*
 * Runs speech and meeting detection against a real PulseAudio server. The speech test drives
 * tts_speak and tts_stop through the dispatcher and watches each call's AnswerBox, since a speak
 * call answers only when its speech ends. The detector test starts the background thread, then a
 * recording process, and polls the shell for the event. Both tests depend on short sleeps, so the
 * order of waits and checks matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/system_commands.h"
#include "core/child_process.h"
#include "core/json.h"
#include "support/app_fixture.h"
#include "system/service_env.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using dravik::testing::AnswerBox;
using dravik::testing::make_call;
using dravik::testing::RecordingShell;
using dravik::testing::TempDir;

using DesktopServices = dravik::testing::AppFixture;

TEST_F(DesktopServices, SecondSpeakEndsTheFirstAndStopEndsTheSecond) {
  DRAVIK_REQUIRE_SERVICE(testing::pulse_available(), "PulseAudio");
  testing::PrivateSink sink("dravik_app_speech_test");
  AnswerBox first, second;
  InvokeMessage one = make_call("tts_speak", {{"text", "This first sentence is long enough to be cut off midway."}}, first);
  ASSERT_TRUE(dispatcher.invoke(one));
  std::this_thread::sleep_for(300ms);
  // get() looks without waiting, so a count of zero shows the call is still open while the speech
  // runs.
  EXPECT_FALSE(first.get().count) << "the first speech answered before it ended";
  InvokeMessage two = make_call("tts_speak", {{"text", "And this second sentence is stopped by the user."}}, second);
  ASSERT_TRUE(dispatcher.invoke(two));
  auto first_answer = first.wait(2s);
  ASSERT_TRUE(first_answer) << "a replaced speech must answer";
  // Being replaced is no error: the first call gets the same "null" as the one ended by tts_stop
  // below.
  EXPECT_EQ(first_answer->text, "null");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(second.get().count);
  AnswerBox stop;
  InvokeMessage halt = make_call("tts_stop", Json::object(), stop);
  ASSERT_TRUE(dispatcher.invoke(halt));
  // Read without a wait, so tts_stop has to answer before invoke returns; the stopped speech
  // itself may take up to 2 s.
  EXPECT_EQ(stop.get().text, "null");
  auto second_answer = second.wait(2s);
  ASSERT_TRUE(second_answer);
  EXPECT_EQ(second_answer->text, "null");
  EXPECT_FALSE(state->speech.lock()->has_value());
}

TEST(MeetingDetectorThread, EmitsAndOpensTheAssistant) {
  DRAVIK_REQUIRE_SERVICE(testing::pulse_available(), "PulseAudio");
  // The detector thread runs for the life of the process: its shell and state never go away.
  static auto* data = new TempDir();
  static auto* shell = new RecordingShell();
  static auto* state = new AppState(data->path(), nullptr, nullptr, default_settings(), nullptr);
  shell->add_window("main");
  // The window starts hidden, so finding it visible at the end shows that it was opened during the
  // test.
  RecordingShell::Window hidden;
  hidden.visible = false;
  shell->add_window("assistant", hidden);
  state->settings.with([](Settings& settings) { settings.detect_interval_secs = 2; });

  FILE* out = ::popen("pactl load-module module-null-source source_name=dravik_app_test_source", "r");
  ASSERT_TRUE(out);
  char module[32] = {};
  ASSERT_TRUE(std::fgets(module, sizeof module, out));
  ::pclose(out);
  ASSERT_TRUE(start_meeting_detector(*shell, *state));
  std::this_thread::sleep_for(500ms);  // the first reading sees a free microphone

  TempDir links;
  // Starting the recorder through a symlink gives the process the link's name, which the event
  // must then report as the app.
  std::filesystem::create_symlink("/usr/bin/parec", links.path() / "Slack");
  auto call = ChildProcess::start((links.path() / "Slack").string(),
                                  {"--record", "--device=dravik_app_test_source", "--raw"});
  ASSERT_TRUE(call);
  bool seen = false;
  // 80 rounds of 100 ms allow 8 s, several times the 2 s detection interval set above.
  for (int i = 0; i < 80 && !seen; ++i) {
    std::this_thread::sleep_for(100ms);
    for (const auto& event : shell->events()) seen |= event.name == "meeting:detected";
  }
  (void)call.value().terminate_and_wait();
  // Unloading comes before the assertion on seen, which would leave the test early and keep the
  // source loaded. atoi stops at the newline that fgets kept, so "23\n" gives 23.
  std::system(("pactl unload-module " + std::to_string(std::atoi(module))).c_str());
  ASSERT_TRUE(seen) << "no meeting:detected within 8 s";
  auto events = shell->events();
  EXPECT_EQ(events.front().payload_json, R"({"app":"Slack"})");
  EXPECT_EQ(events.front().target, "*");
  // Leaves the detector thread time to show the window in case the event is recorded first.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(shell->window("assistant")->visible) << "the assistant was not opened";
}

}  // namespace
}  // namespace dravik
