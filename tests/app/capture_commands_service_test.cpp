#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/command_groups.h"
#include "storage/segment_store.h"
#include "storage/store.h"
#include "support/command_group_fixture.h"
#include "system/service_env.h"
#include "whisper_test_model.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// capture_start and capture_stop through the command table on the private PulseAudio daemon,
// with the generated model installed as base.en and a real store: the application's wiring of
// events, stored lines, the tray icon and the automatic-answer claims.
class CaptureCommandsOnTheDaemon : public testing::CommandGroupFixture {
 protected:
  void SetUp() override {
    DRAVIK_REQUIRE_SERVICE(std::getenv("PULSE_SERVER"),
                           "PulseAudio (PULSE_SERVER; run scripts/services/start)");
    std::filesystem::create_directories(m_dir.path() / "models");
    ASSERT_EQ(tools::write_test_model(m_dir.path() / "models/ggml-base.en.bin"), "");
    auto store = open_store(m_dir.path() / "dravik.db");
    ASSERT_TRUE(store.ok()) << store.error().message();
    Settings settings = default_settings();
    settings.show_menu_bar_icon = false;  // the icon then shows only while capturing
    m_state = std::make_shared<AppState>(
        m_dir.path(), nullptr, std::shared_ptr<Store>(store.release_value()), settings, nullptr);
    ASSERT_TRUE(m_shell.create_tray(TrayConfig{}, nullptr).ok());
    register_capture_commands(m_table);
  }

  testing::Answer call(const std::string& command, const std::string& args) {
    return run(command, read_json(args).value(), 60s).value_or(testing::Answer{});
  }

  // Counts the events of one name whose payload contains needle; the empty default is found in any
  // string, so it counts them all.
  size_t events(const std::string& name, const std::string& needle = "") {
    size_t n = 0;
    for (const auto& e : m_shell.events())
      n += e.name == name && e.payload_json.find(needle) != std::string::npos;
    return n;
  }
};

TEST_F(CaptureCommandsOnTheDaemon, StartSpeakStop) {
  m_state->auto_answer_claim.with([](AutoAnswerClaims& claims) { claims.claim(5); });
  auto started = call("capture_start", R"({"options":["meeting-3",true,false,true,true]})");
  ASSERT_TRUE(started.ok) << started.text;
  EXPECT_NE(
      started.text.find(
          R"({"active":true,"session_id":"meeting-3","mic":true,"system":false,"started_at":)"),
      std::string::npos)
      << started.text;
  EXPECT_EQ(call("capture_status", "{}").text, started.text);
  EXPECT_EQ(m_shell.tray_visible("main"), true);
  // The indicator's texts set since the given number of recorded calls.
  auto tray_texts = [this](size_t since) {
    std::vector<std::string> texts;
    const auto calls = m_shell.calls();
    for (size_t i = since; i < calls.size(); ++i)
      if (calls[i].rfind("set_tray_title", 0) == 0 || calls[i].rfind("set_tray_tooltip", 0) == 0)
        texts.push_back(calls[i]);
    return texts;
  };
  EXPECT_EQ(tray_texts(0), (std::vector<std::string>{"set_tray_title main \u25CF REC",
                                                      "set_tray_tooltip main Dravik: capturing audio"}));
  const size_t before_stop = m_shell.calls().size();
  // A new capture forgets earlier claims.
  EXPECT_TRUE(
      m_state->auto_answer_claim.with([](AutoAnswerClaims& claims) { return claims.claim(5); }));

  const std::string file = (m_dir.path() / "speech.wav").string();
  ASSERT_EQ(
      std::system(
          ("espeak-ng -w '" + file + "' 'Testing the microphone through the command.'").c_str()),
      0);
  ASSERT_EQ(std::system(("paplay -d dravik_mic '" + file + "'").c_str()),
            0);  // returns when played

  auto second = call("capture_start", R"({"options":["other",true,false,true,true]})");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "Audio capture is already running. Stop it first.");

  auto stopped = call("capture_stop", "{}");
  ASSERT_TRUE(stopped.ok) << stopped.text;
  EXPECT_EQ(stopped.text,
            R"({"active":false,"session_id":"","mic":false,"system":false,"started_at":0,)"
            R"("mic_recording":false,"system_recording":false})");
  EXPECT_EQ(m_shell.tray_visible("main"), false);
  EXPECT_EQ(tray_texts(before_stop),
            (std::vector<std::string>{"set_tray_title main ", "set_tray_tooltip main Dravik"}));
  EXPECT_EQ(events("capture:state"), 2u);

  auto lines = list_segments(*m_state->db, "meeting-3");
  ASSERT_TRUE(lines.ok());
  ASSERT_GE(lines.value().size(), 1u);
  EXPECT_EQ(lines.value()[0].speaker, "You");
  EXPECT_EQ(events("transcript:segment", R"("session_id":"meeting-3","speaker":"You")"),
            lines.value().size());
  EXPECT_GT(events("audio:level", R"("source":"mic")"), 5u);
}

}  // namespace
}  // namespace dravik
