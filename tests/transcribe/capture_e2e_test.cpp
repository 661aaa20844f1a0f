#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "storage/segment_store.h"
#include "storage/store.h"
#include "support/temp_dir.h"
#include "transcribe/capture_session.h"
#include "transcribe/speech_model.h"
#include "whisper_test_model.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

bool services_required() {
  const char* value = std::getenv("DRAVIK_REQUIRE_SERVICES");
  return value && std::string(value) == "1";
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The real parts: PulseAudio capture of both null sinks, the generated whisper model, an SQLite
// store. Speech is made with espeak-ng and played into the sinks with paplay.
class CaptureEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PULSE_SERVER")) {
      if (services_required()) FAIL() << "PULSE_SERVER is not set: PulseAudio missing";
      GTEST_SKIP() << "no PulseAudio daemon (run scripts/services/start)";
    }
    std::filesystem::create_directories(m_dir.path() / "models");
    ASSERT_EQ(tools::write_test_model(m_dir.path() / "models/ggml-base.en.bin"), "");
    auto store = open_store(m_dir.path() / "dravik.db");
    ASSERT_TRUE(store.ok()) << store.error().message();
    m_store = store.release_value();
  }

  std::unique_ptr<CaptureController> controller() {
    CaptureEnvironment env;
    env.data_dir = m_dir.path();
    env.emit = [this](std::string_view name, const std::string& payload) {
      std::lock_guard lock(m_mutex);
      m_events.emplace_back(std::string(name), payload);
    };
    env.model_settings = [] { return std::pair<std::string, std::string>{"base.en", "en"}; };
    env.insert = [this](const std::string& session, const std::string& speaker,
                        const std::string& text, uint64_t start, uint64_t end) {
      return insert_segment(*m_store, session, speaker, text, int64_t(start), int64_t(end));
    };
    // Two decode threads keep the suite light.
    env.load_decoder = [](const std::filesystem::path& path,
                          const std::string& language) -> Result<std::unique_ptr<SpeechDecoder>> {
      auto model = TRY(SpeechModel::load(path, language, 2));
      return std::unique_ptr<SpeechDecoder>(std::move(model));
    };
    return std::make_unique<CaptureController>(m_slot, std::move(env));
  }

  size_t count(const std::string& name, const std::string& needle = "") {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (auto& e : m_events) n += e.first == name && e.second.find(needle) != std::string::npos;
    return n;
  }

  void speak_into(const std::string& sink, const std::string& words) {
    const std::string file = (m_dir.path() / (sink + ".wav")).string();
    ASSERT_EQ(run("espeak-ng -w '" + file + "' '" + words + "'"), 0);
    ASSERT_EQ(run("paplay -d " + sink + " '" + file + "' &"), 0);
  }

  testing::TempDir m_dir;
  std::unique_ptr<Store> m_store;
  CaptureSlot m_slot;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_events;
};

TEST_F(CaptureEndToEnd, SpeechIntoBothSinksBecomesStoredLines) {
  auto capture = controller();
  auto started = capture->start({"meeting-7", true, true, true, true});
  ASSERT_TRUE(started.ok()) << started.error().message();
  EXPECT_EQ(
      count("capture:state", R"("active":true,"session_id":"meeting-7","mic":true,"system":true)"),
      1u);

  speak_into("dravik_mic", "Good morning everyone, this is the microphone speaking.");
  speak_into("dravik_speakers",
             "And this is the other side of the call, played through the speakers.");
  std::this_thread::sleep_for(6s);
  const CaptureState idle = capture->stop();
  EXPECT_FALSE(idle.active);

  // stop() returned only after the queued segments were transcribed and stored.
  auto lines = list_segments(*m_store, "meeting-7");
  ASSERT_TRUE(lines.ok()) << lines.error().message();
  size_t you = 0, others = 0;
  for (const auto& line : lines.value()) {
    you += line.speaker == "You";
    others += line.speaker == "Others";
    EXPECT_LT(line.start_ms, line.end_ms);
    EXPECT_LT(line.end_ms, 20000);
    EXPECT_GE(line.end_ms - line.start_ms, 690 / 2)
        << "a segment holds its speech and closing quiet";
    EXPECT_FALSE(line.text.empty());
  }
  EXPECT_GE(you, 1u);
  EXPECT_GE(others, 1u);
  EXPECT_EQ(count("transcript:segment"), lines.value().size());
  EXPECT_GT(count("audio:level", R"("source":"mic")"), 10u);
  EXPECT_GT(count("audio:level", R"("source":"system")"), 10u);
  EXPECT_EQ(count("capture:state", R"("active":false)"), 1u);
  EXPECT_EQ(m_slot.copy(), nullptr);
}

TEST_F(CaptureEndToEnd, ASourceThatCannotStartGivesItsText) {
  const std::string saved = std::getenv("PULSE_SERVER");
  ::setenv("PULSE_SERVER", ("unix:" + (m_dir.path() / "no-such-socket").string()).c_str(), 1);
  auto capture = controller();
  auto started = capture->start({"meeting-8", true, true, true, true});
  ::setenv("PULSE_SERVER", saved.c_str(), 1);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message(), "The sound server is not running.");
  EXPECT_EQ(count("capture:state"), 0u);
  EXPECT_EQ(count("audio:level", R"("source":"mic","level":0.0)"), 1u);
  EXPECT_EQ(count("audio:level", R"("source":"system")"), 0u);  // never started
}

}  // namespace
}  // namespace dravik
