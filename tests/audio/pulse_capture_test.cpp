#include "audio/pulse_capture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "support/command_output.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// These tests need the private PulseAudio daemon of scripts/services/start.
bool have_pulse() { return std::getenv("PULSE_SERVER") != nullptr; }
// Only the exact text "1" counts, so "0", "true" and an empty value all leave the services
// optional.
bool services_required() {
  const char* value = std::getenv("DRAVIK_REQUIRE_SERVICES");
  return value && std::string(value) == "1";
}
// Has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, so inside a
// helper function they would leave the helper and the test would carry on.
#define REQUIRE_PULSE()                                                                 \
  do {                                                                                  \
    if (!have_pulse()) {                                                                \
      if (services_required()) FAIL() << "PULSE_SERVER is not set: PulseAudio missing"; \
      GTEST_SKIP() << "no PulseAudio daemon (run scripts/services/start)";              \
    }                                                                                   \
  } while (0)

// Gives the wait status, not the exit code (exit 1 comes back as 256 on Linux), so callers compare
// with 0 only.
int run(const std::string& command) { return std::system(command.c_str()); }

// A null sink of one test, unloaded when the test is done with it, whatever the outcome.
class NullSink {
 public:
  // The name and arguments go to the shell unquoted, so several module arguments can share one
  // string. On failure m_module stays empty, which is what loaded() tests.
  explicit NullSink(const std::string& name, const std::string& arguments = "") : m_name(name) {
    FILE* out = ::popen(("pactl load-module module-null-sink sink_name=" + name + " " + arguments).c_str(), "r");
    if (!out) return;
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int index = read ? std::atoi(line) : -1;
    // pclose stands first in the condition so that it runs even when nothing was read; it reaps
    // the shell and tells whether pactl succeeded.
    if (::pclose(out) == 0 && index >= 0) m_module = std::to_string(index);
  }
  ~NullSink() { (void)unload(); }
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;

  bool loaded() const { return !m_module.empty(); }
  std::string monitor() const { return m_name + ".monitor"; }
  // True when the server removed the sink (and with it its monitor source).
  bool unload() {
    if (m_module.empty()) return false;
    const bool done = run("pactl unload-module " + m_module) == 0;
    // Forgotten even if pactl failed, so the destructor does not repeat an unload that a test has
    // already tried.
    m_module.clear();
    return done;
  }

 private:
  std::string m_name;
  std::string m_module;
};

// Makes a source the server's default for as long as it lives, then puts the earlier one back.
class DefaultSource {
 public:
  explicit DefaultSource(const std::string& name)
      : m_saved(testing::run_command("pactl get-default-source")) {
    // Without a saved name the default is left alone, because the destructor could not put it
    // back.
    m_set = !m_saved.empty() && run("pactl set-default-source " + name) == 0;
  }
  ~DefaultSource() {
    if (!m_saved.empty()) (void)run("pactl set-default-source " + m_saved);
  }
  DefaultSource(const DefaultSource&) = delete;
  DefaultSource& operator=(const DefaultSource&) = delete;
  bool set() const { return m_set; }

 private:
  std::string m_saved;
  bool m_set = false;
};

// Recording streams of this process that the server lists.
int own_recording_streams() {
  FILE* out = ::popen("pactl list source-outputs", "r");
  if (!out) return -1;
  // The closing quote is part of the match, so process 12 does not count the streams of process
  // 123.
  const std::string mine = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
  int count = 0;
  char line[512];
  while (std::fgets(line, sizeof line, out)) count += std::string(line).find(mine) != std::string::npos;
  // A failed listing gives -1, so it cannot pass for "no streams" in a comparison with 0.
  return ::pclose(out) == 0 ? count : -1;
}

// Starts a capture thread and keeps its channel ends.
struct Capture {
  Channel<AudioChunk>::Receiver chunks;
  Channel<StopSignal>::Sender stop;
  Channel<StartReply>::Receiver ready;
  std::thread thread;

  // Returns without waiting for the device to open; reply() does that waiting.
  static Capture start(CaptureDevice device, PulseCaptureOptions options = {}) {
    auto [chunk_tx, chunk_rx] = Channel<AudioChunk>::create();
    auto [stop_tx, stop_rx] = Channel<StopSignal>::create();
    auto [ready_tx, ready_rx] = Channel<StartReply>::create();
    // Device and options are copied because the thread outlives this call; references would
    // dangle. The lambda is mutable so that it can move its channel ends on.
    std::thread thread([=, chunks = std::move(chunk_tx), stop = std::move(stop_rx),
                        ready = std::move(ready_tx)]() mutable {
      run_pulse_capture(device, std::move(chunks), std::move(stop), std::move(ready), options);
    });
    // Must stay a temporary built in the return statement. The thread cannot be copied and the
    // declared destructor suppresses the implicit move constructor, so returning a named Capture
    // would not compile.
    return Capture{std::move(chunk_rx), std::move(stop_tx), std::move(ready_rx), std::move(thread)};
  }

  StartReply reply() {
    auto reply = ready.receive_for(15s);
    // Silence for 15 s becomes a failed reply with its own text, so a test fails on a comparison
    // instead of hanging.
    return reply ? *reply : StartReply{false, "no reply"};
  }

  void finish() {
    // Stop goes first, since the join waits for a thread that keeps running until its stop. The
    // joinable check lets the destructor follow an explicit finish().
    stop.release();
    if (thread.joinable()) thread.join();
  }
  ~Capture() { finish(); }
};

// Plays a 440 Hz tone into a sink (in the background) and returns at once.
void play_tone(const std::string& sink, double seconds) {
  const std::string file = ::testing::TempDir() + "/tone_" + sink + ".wav";
  // ASSERT needs a void function and returns from this helper only: the test is marked as failed
  // but goes on.
  ASSERT_EQ(run("sox -q -n -r 48000 -c 2 -b 16 '" + file + "' synth " + std::to_string(seconds) +
                " sine 440 vol 0.5"),
            0);
  // The trailing & makes the shell return at once, so 0 does not prove that paplay worked. A
  // playback failure shows up later as a peak that is too low.
  ASSERT_EQ(run("paplay -d " + sink + " '" + file + "' &"), 0);
}

// Receives chunks until one sample is louder than 0.2 or `duration` passed; returns the peak.
float loudest(Capture& capture, std::chrono::milliseconds duration, AudioChunk* first = nullptr) {
  float peak = 0.0f;
  const auto end = std::chrono::steady_clock::now() + duration;
  // Stops after the first chunk above 0.2, so the result is not the peak of the whole tone. At
  // volume 0.5 the tone clears that limit well.
  while (std::chrono::steady_clock::now() < end && peak <= 0.2f) {
    auto chunk = capture.chunks.receive_for(200ms);
    if (!chunk) continue;
    // A rate of 0 marks `first` as unfilled, so later chunks do not overwrite it.
    if (first && first->sample_rate == 0) *first = *chunk;
    for (float x : chunk->samples) peak = std::max(peak, std::fabs(x));
  }
  return peak;
}

TEST(PulseCapture, MicrophoneRecordsTheDefaultSource) {
  REQUIRE_PULSE();
  auto capture = Capture::start(CaptureDevice::microphone);
  auto reply = capture.reply();
  ASSERT_TRUE(reply.ok) << reply.error;
  // Played after the reply, when capture has started. The test passes only if the default source
  // carries what goes into this sink.
  play_tone("dravik_mic", 3.0);
  AudioChunk first;
  EXPECT_GT(loudest(capture, 5000ms, &first), 0.2f);
  EXPECT_GT(first.sample_rate, 0u);
  // For example, 48000 Hz with 2 channels puts the limit below at 9600 samples, counted over both
  // channels.
  EXPECT_GE(first.channels, 1u);
  // Small fragments: a chunk holds well under 100 ms.
  EXPECT_LT(first.samples.size(), first.sample_rate * first.channels / 10);
  capture.finish();
  // With the stream gone the chunk channel closes.
  while (capture.chunks.receive_for(2s)) {
  }
  // An empty result can mean a timeout or a closed channel; only this flag tells them apart. The
  // queue is drained first because a waiting chunk would be returned instead.
  bool closed = false;
  EXPECT_FALSE(capture.chunks.receive_for(10ms, &closed));
  EXPECT_TRUE(closed);
}

TEST(PulseCapture, SystemAudioRecordsTheMonitorOfTheDefaultSink) {
  REQUIRE_PULSE();
  auto capture = Capture::start(CaptureDevice::system_audio);
  auto reply = capture.reply();
  ASSERT_TRUE(reply.ok) << reply.error;
  play_tone("dravik_speakers", 3.0);
  EXPECT_GT(loudest(capture, 5000ms), 0.2f);
}

TEST(PulseCapture, TheDefaultSinksOwnMonitorIsNoMicrophone) {
  REQUIRE_PULSE();
  struct Case {
    const char* default_source;
    bool records;
  };
  // The services' default sink is dravik_speakers; dravik_mic is another sink.
  for (const Case& c : {Case{"dravik_speakers.monitor", false}, Case{"dravik_mic.monitor", true}}) {
    // Declared before the captures, so it is destroyed after them: the old default returns once
    // both threads have ended.
    DefaultSource source(c.default_source);
    ASSERT_TRUE(source.set()) << c.default_source;
    auto capture = Capture::start(CaptureDevice::microphone);
    auto reply = capture.reply();
    EXPECT_EQ(reply.ok, c.records) << c.default_source << ": " << reply.error;
    if (!c.records) {
      EXPECT_EQ(reply.error, "No microphone found. Connect one and check Sound settings.");
    }
    // System audio records that monitor whatever the default source is.
    auto system = Capture::start(CaptureDevice::system_audio);
    EXPECT_TRUE(system.reply().ok) << c.default_source;
  }
}

TEST(PulseCapture, RefusesAnUnsupportedSampleFormat) {
  REQUIRE_PULSE();
  // The process id keeps the sink names of test runs on the same server apart.
  NullSink sink("dravik_u8_" + std::to_string(::getpid()), "format=u8");
  ASSERT_TRUE(sink.loaded());
  for (auto [device, text] :
       {std::pair{CaptureDevice::microphone, "Unsupported microphone sample format: u8"},
        std::pair{CaptureDevice::system_audio, "Unsupported system audio sample format: u8"}}) {
    auto capture = Capture::start(device, PulseCaptureOptions{sink.monitor()});
    auto reply = capture.reply();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, text);
    // A failed start closes the chunk channel at once.
    bool closed = false;
    // The stop sender is still held here, so the closing comes from the failed start and not from
    // finish().
    EXPECT_FALSE(capture.chunks.receive_for(2s, &closed));
    EXPECT_TRUE(closed);
  }
}

// The next message that is not samples, within `limit`.
std::optional<AudioChunk> next_change(Capture& capture, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    auto chunk = capture.chunks.receive_for(100ms);
    if (chunk && chunk->kind != ChunkKind::samples) return chunk;
  }
  return std::nullopt;
}

TEST(PulseCapture, ALostDeviceIsToldAndRecordsAgainWhenItIsBack) {
  REQUIRE_PULSE();
  const std::string name = "dravik_gone_" + std::to_string(::getpid());
  auto device = std::make_unique<NullSink>(name);
  ASSERT_TRUE(device->loaded());
  auto capture = Capture::start(CaptureDevice::microphone, PulseCaptureOptions{device->monitor()});
  const auto reply = capture.reply();
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_EQ(own_recording_streams(), 1);

  ASSERT_TRUE(device->unload());
  auto lost = next_change(capture, 5s);
  ASSERT_TRUE(lost) << "no word of the loss";
  EXPECT_EQ(lost->kind, ChunkKind::lost);
  EXPECT_EQ(lost->note,
            "The microphone is gone, so it is not recorded now. Connect one or choose another "
            "input device in Sound settings; recording resumes on its own.");
  // Not moved to another source: the server no longer lists the stream anywhere.
  EXPECT_EQ(own_recording_streams(), 0);

  NullSink again(name);
  ASSERT_TRUE(again.loaded());
  auto back = next_change(capture, 5s);
  ASSERT_TRUE(back) << "not recording again";
  EXPECT_EQ(back->kind, ChunkKind::resumed);
  EXPECT_EQ(own_recording_streams(), 1);
  play_tone(name, 2.0);
  EXPECT_GT(loudest(capture, 4000ms), 0.2f);

  // The chunk channel stays open through the loss and closes at the stop.
  capture.finish();
  while (capture.chunks.receive_for(1s)) {
  }
  bool closed = false;
  capture.chunks.receive_for(10ms, &closed);
  EXPECT_TRUE(closed);
}

TEST(PulseCapture, MissingDeviceAndMissingServerGiveTheirTexts) {
  REQUIRE_PULSE();
  {
    auto capture = Capture::start(CaptureDevice::microphone, PulseCaptureOptions{"no_such_source"});
    EXPECT_EQ(capture.reply().error, "No microphone found. Connect one and check Sound settings.");
  }
  const std::string saved = std::getenv("PULSE_SERVER");
  ::setenv("PULSE_SERVER", ("unix:" + ::testing::TempDir() + "/no-such-socket").c_str(), 1);
  {
    auto mic = Capture::start(CaptureDevice::microphone);
    EXPECT_EQ(mic.reply().error, "The sound server is not running.");
    auto system = Capture::start(CaptureDevice::system_audio);
    EXPECT_EQ(system.reply().error, "The sound server is not running.");
  }
  ::setenv("PULSE_SERVER", saved.c_str(), 1);
}

// Needs no daemon: a socket that accepts and never answers stands for a stuck audio server.
TEST(PulseCaptureBounds, AStuckServerCannotHangTheStart) {
  const std::string socket_path =
      ::testing::TempDir() + "/stuck-" + std::to_string(::getpid()) + ".sock";
  ::unlink(socket_path.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  const char* previous = std::getenv("PULSE_SERVER");
  const std::string saved = previous ? previous : "";
  ::setenv("PULSE_SERVER", ("unix:" + socket_path).c_str(), 1);
  const auto began = std::chrono::steady_clock::now();
  {
    auto capture = Capture::start(CaptureDevice::microphone);
    EXPECT_EQ(capture.reply().error, "The sound server is not answering.");
  }
  // The start ends within a few seconds, with its default limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  if (previous) {
    ::setenv("PULSE_SERVER", saved.c_str(), 1);
  } else {
    ::unsetenv("PULSE_SERVER");
  }
  ::close(listener);
  ::unlink(socket_path.c_str());
}

}  // namespace
}  // namespace dravik
