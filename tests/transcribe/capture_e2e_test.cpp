/*
 * Runs a whole capture against the PulseAudio server named by PULSE_SERVER, from start through
 * speech to stop, and compares the stored lines with the events sent on the way. A second test
 * points that variable at a socket that does not exist and checks the error text and the few
 * events a failed start leaves.
 */
#include <thread>

#include "capture_world.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// The real parts: PulseAudio capture of both null sinks of the test services.
using CaptureEndToEnd = CaptureWorld;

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
    // Times are small offsets in milliseconds; a clock time since 1970 would break this bound.
    EXPECT_LT(line.end_ms, 20000);
    // Integer division makes the floor 345 ms.
    EXPECT_GE(line.end_ms - line.start_ms, 690 / 2)
        << "a segment holds its speech and closing quiet";
    EXPECT_FALSE(line.text.empty());
  }
  EXPECT_GE(you, 1u);
  EXPECT_GE(others, 1u);
  // One event per stored line: a segment announced but not saved, or saved twice, breaks the
  // equality.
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
  // PULSE_SERVER is restored before this check because a failing ASSERT returns at once and would
  // leave later tests in the process with the dead socket.
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message(), "The sound server is not running.");
  EXPECT_EQ(count("capture:state"), 0u);
  EXPECT_EQ(count("audio:level", R"("source":"mic","level":0.0)"), 1u);
  EXPECT_EQ(count("audio:level", R"("source":"system")"), 0u);  // never started
}

}  // namespace
}  // namespace dravik
