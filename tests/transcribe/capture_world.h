#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "emitted_events.h"
#include "storage/segment_store.h"
#include "storage/store.h"
#include "support/temp_dir.h"
#include "system/service_env.h"
#include "transcribe/capture_session.h"
#include "transcribe/speech_model.h"
#include "whisper_test_model.h"

namespace dravik {

// The real parts of a capture around a PulseAudio daemon: the generated whisper model, an SQLite
// store and the events the controller sends, which a test can wait for. Speech is made with
// espeak-ng and played into the null sinks with paplay.
class CaptureWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    DRAVIK_REQUIRE_SERVICE(std::getenv("PULSE_SERVER"),
                           "PulseAudio (PULSE_SERVER; run scripts/services/start)");
    std::filesystem::create_directories(m_dir.path() / "models");
    ASSERT_EQ(tools::write_test_model(m_dir.path() / "models/ggml-base.en.bin"), "");
    auto store = open_store(m_dir.path() / "dravik.db");
    ASSERT_TRUE(store.ok()) << store.error().message();
    m_store = store.release_value();
  }

  std::unique_ptr<CaptureController> controller() {
    CaptureEnvironment env;
    env.data_dir = m_dir.path();
    env.emit = m_events.emitter();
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
    return m_events.count(name, needle);
  }

  // Waits until at least `n` events named `name` holding `needle` went out; false after `limit`.
  bool await(const std::string& name, const std::string& needle, size_t n,
             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return m_events.await(name, needle, n, limit);
  }

  // Plays the words into the sink in the background.
  void speak_into(const std::string& sink, const std::string& words) {
    const std::string file = (m_dir.path() / (sink + ".wav")).string();
    ASSERT_EQ(std::system(("espeak-ng -w '" + file + "' '" + words + "'").c_str()), 0);
    ASSERT_EQ(std::system(("paplay -d " + sink + " '" + file + "' &").c_str()), 0);
  }

  testing::TempDir m_dir;
  std::unique_ptr<Store> m_store;
  CaptureSlot m_slot;
  EmittedEvents m_events;
};

}  // namespace dravik
