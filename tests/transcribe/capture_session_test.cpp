/*
 * Runs a CaptureController against fakes: devices, model loader, segment store, tray and clock are
 * lambdas supplied by Harness. A start checks the options, loads the decoder and then runs a
 * capture body for the chosen sources, the microphone first. The fake body answers on `ready`,
 * sends samples and blocks until it is stopped, and the resulting segments, levels and states come
 * out as recorded events. Tests judge those events together with the returned results and state().
 * Where thread order matters, a promise holds a loader or a device at a known point until the test
 * lets it go on.
 */
#include "transcribe/capture_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "emitted_events.h"
#include "scripted_decoder.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// What a fake device does when its capture thread starts.
enum class Device { speaks, fails, silent_forever, ends_without_reply, loses_device };

// The lambdas built by make() keep `this`, and the controller works on `slot`, so a Harness must
// outlive its controller. The tests get this by declaring the Harness first.
struct Harness {
  testing::TempDir dir;
  CaptureSlot slot;
  std::mutex mutex;
  EmittedEvents events;
  // A device of kind loses_device goes when `lose` is set and is back when `back` is set.
  std::promise<void> lose, back;
  // Default initializers run in declaration order, so both promises have to stay above the gates
  // taken from them.
  std::shared_future<void> lost_gate = lose.get_future().share();
  std::shared_future<void> back_gate = back.get_future().share();
  std::vector<std::string> started_devices;
  std::vector<CaptureState> trays;
  std::atomic<int> loads{0};
  std::atomic<int> started_hooks{0};
  std::map<CaptureDevice, Device> devices{{CaptureDevice::microphone, Device::speaks},
                                          {CaptureDevice::system_audio, Device::speaks}};
  // Read through `this` when the controller asks for its settings, so a test can change the model
  // between two starts of one controller. `loader` is looked up just as late.
  std::string model = "base.en";
  std::function<Result<std::unique_ptr<SpeechDecoder>>()> loader = [] {
    return Result<std::unique_ptr<SpeechDecoder>>(std::make_unique<ScriptedDecoder>(
        std::deque<Result<std::vector<std::string>>>{}, std::make_shared<ScriptedDecoder::Log>()));
  };

  std::unique_ptr<CaptureController> make() {
    CaptureEnvironment env;
    env.data_dir = dir.path();
    env.emit = events.emitter();
    env.model_settings = [this] { return std::pair<std::string, std::string>{model, "en"}; };
    // The fixed row id comes back as "id":7 in the transcript:segment event, which shows that the
    // event carries what the insert returned.
    env.insert = [](const std::string&, const std::string&, const std::string&, uint64_t,
                    uint64_t) { return Result<int64_t>(7); };
    env.apply_tray = [this](const CaptureState& state) {
      std::lock_guard lock(mutex);
      trays.push_back(state);
    };
    env.on_started = [this] { ++started_hooks; };
    env.load_decoder = [this](const std::filesystem::path& path, const std::string&) {
      // Counted before the loader runs: a test that sees `loads` leave 0 knows that start() has
      // reached the model load, even while the loader is still blocked.
      ++loads;
      EXPECT_EQ(path, dir.path() / "models" / ("ggml-" + model + ".bin"));
      return loader();
    };
    env.capture_body = [this](CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                              Channel<StopSignal>::Receiver stop,
                              Channel<StartReply>::Sender ready) {
      {
        // The inner block gives the mutex back before the switch. A body can stay in the switch
        // until the stop, and apply_tray and the other device's thread need the same mutex.
        std::lock_guard lock(mutex);
        started_devices.push_back(device == CaptureDevice::microphone ? "mic" : "system");
      }
      switch (devices[device]) {
        case Device::fails:
          (void)ready.send(StartReply{false, "Could not open microphone: Access denied"});
          return;
        case Device::ends_without_reply:
          // Returning destroys this thread's `ready` sender without a reply. The start must report
          // that with the same sentence as a device that stays silent.
          return;
        case Device::silent_forever:
          // Here `ready` stays open but unanswered, so only ready_timeout can end the start. A
          // received signal keeps the loop going; it ends when receive() yields nothing.
          while (stop.receive()) {
          }
          return;
        case Device::loses_device: {
          (void)ready.send(StartReply{true, {}});
          // Speech still open when the device goes.
          std::vector<float> samples(4800, 0.0f);
          // 4800 quiet samples are 0.3 s at 16 kHz, and 10 frames of 480 samples add another 0.3 s
          // of speech. No quiet follows, so the segment is still open when the loss arrives.
          samples.insert(samples.end(), 480 * 10, 0.2f);
          (void)chunks.send(AudioChunk{samples, 16000, 1});
          // Holding the loss back until the test sets `lose` lets the start finish first with both
          // sources recording.
          lost_gate.wait();
          (void)chunks.send(AudioChunk::lost("The microphone is gone."));
          back_gate.wait();
          (void)chunks.send(AudioChunk::resumed());
          while (stop.receive()) {
          }
          return;
        }
        case Device::speaks: {
          (void)ready.send(StartReply{true, {}});
          // 8 loud frames after 0.3 s of quiet at 16 kHz; the stop flushes the open segment.
          std::vector<float> samples(4800, 0.0f);
          samples.insert(samples.end(), 480 * 8, 0.2f);
          (void)chunks.send(AudioChunk{samples, 16000, 1});
          while (stop.receive()) {
          }
          return;
        }
      }
    };
    // A fixed clock lets a test compare the whole CaptureState, start time included.
    env.now_ms = [] { return int64_t(1700000000123); };
    // Short, because the silent device makes its test wait this long in full.
    env.ready_timeout = 300ms;
    return std::make_unique<CaptureController>(slot, std::move(env));
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (auto& e : events.all()) out.push_back(e.first);
    return out;
  }
  // The empty default needle is found in any payload, so count(name) counts all events of that
  // name.
  size_t count(const std::string& name, const std::string& needle = "") {
    return events.count(name, needle);
  }
  // Waits until `n` events named `name` holding `needle` went out; false after 5 s.
  bool await(const std::string& name, const std::string& needle, size_t n = 1) {
    return events.await(name, needle, n, 5s);
  }
};

CaptureOptions options(bool mic, bool system, bool consent = true) {
  return {"meeting-1", mic, system, true, consent};
}

// The first case breaks two rules, no consent and no source, and expects the consent sentence, so
// it also fixes the order of the checks. `loads` staying 0 shows that these refusals come before
// the model is touched.
TEST(CaptureSession, RefusesBadOptionsBeforeTouchingAnything) {
  Harness h;
  auto capture = h.make();
  struct Case {
    CaptureOptions options;
    std::string model;
    std::string error;
  };
  const std::vector<Case> cases{
      {options(false, false, false), "base.en",
       "Capture needs your confirmation that recording and transcription are permitted."},
      {options(false, false), "base.en", "Choose at least one audio source."},
      {options(true, false), "tiny", "Unknown speech model: tiny"},
  };
  for (const auto& c : cases) {
    h.model = c.model;
    auto result = capture->start(c.options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
  }
  EXPECT_EQ(h.loads, 0);
  h.model = "base.en";
  // Now the options are valid and the load itself fails. No device may have started by then, which
  // pins the model load before the first capture body.
  h.loader = [] {
    return Result<std::unique_ptr<SpeechDecoder>>(make_error("Speech model not downloaded yet."));
  };
  auto missing = capture->start(options(true, true));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Speech model not downloaded yet.");
  EXPECT_TRUE(h.started_devices.empty());
  EXPECT_TRUE(h.event_names().empty());
  EXPECT_FALSE(capture->running());
}

// Sources start one after the other: when the microphone fails or times out, the system device is
// never opened, so `started` holds only "mic". In the last case the microphone already runs and
// has sent speech when the system source fails; it must be wound down without a transcript.
TEST(CaptureSession, AFailedSourceStopsTheStartAndPublishesNothing) {
  struct Case {
    Device mic;
    Device system;
    std::string error;
    std::vector<std::string> started;
  };
  const std::vector<Case> cases{
      {Device::fails, Device::speaks, "Could not open microphone: Access denied", {"mic"}},
      {Device::silent_forever, Device::speaks, "Timed out starting mic capture.", {"mic"}},
      {Device::speaks,
       Device::ends_without_reply,
       "Timed out starting system capture.",
       {"mic", "system"}},
  };
  for (const auto& c : cases) {
    Harness h;
    h.devices = {{CaptureDevice::microphone, c.mic}, {CaptureDevice::system_audio, c.system}};
    auto capture = h.make();
    auto result = capture->start(options(true, true));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(h.started_devices, c.started);
    EXPECT_EQ(h.count("capture:state"), 0u);
    EXPECT_EQ(h.count("transcript:segment"), 0u);  // no worker ran
    // Every started pipeline announced its end.
    EXPECT_EQ(h.count("audio:level", R"("level":0.0)"), c.started.size());
    EXPECT_FALSE(capture->running());
    EXPECT_EQ(capture->state(), CaptureState{});
  }
}

// The device sends 0.3 s of quiet and 8 * 480 = 3840 loud samples, 0.24 s, then nothing. The
// segment is therefore still open at the stop, and stop() has to flush it, have it decoded and
// stored, and only then return.
TEST(CaptureSession, StartStopAndTheQueuedSegments) {
  Harness h;
  auto capture = h.make();
  auto started = capture->start(options(false, true));
  ASSERT_TRUE(started.ok()) << started.error().message();
  const CaptureState expected{true, "meeting-1", false, true, 1700000000123, false, true};
  EXPECT_EQ(started.value(), expected);
  EXPECT_EQ(capture->state(), expected);
  EXPECT_NE(h.slot.copy(), nullptr);  // what the tray and the meeting detector look at
  EXPECT_EQ(h.started_devices, (std::vector<std::string>{"system"}));
  EXPECT_EQ(h.started_hooks, 1);

  // Refused although it asks for the other source: a running capture takes no further sources.
  auto again = capture->start(options(true, false));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Audio capture is already running. Stop it first.");

  const CaptureState idle = capture->stop();
  EXPECT_EQ(idle, CaptureState{});
  // The flushed segment was transcribed before stop returned.
  EXPECT_EQ(h.count("transcript:segment", R"("id":7,"session_id":"meeting-1","speaker":"Others")"),
            1u);
  // Levels flow from the pipeline as soon as the device speaks, so they may come before the
  // start is published; everything else lies between the two state events.
  auto names = h.event_names();
  std::erase(names, "audio:level");
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "capture:state");
  EXPECT_EQ(names.back(), "capture:state");
  EXPECT_EQ(h.count("capture:state", R"("active":true)"), 1u);
  EXPECT_EQ(h.count("capture:state", R"("active":false)"), 1u);
  // One tray update for the start and one for the stop; the refused second start adds none.
  ASSERT_EQ(h.trays.size(), 2u);
  EXPECT_TRUE(h.trays[0].active);
  EXPECT_FALSE(h.trays[1].active);
  EXPECT_FALSE(capture->running());

  // Stop while idle still publishes the idle state.
  capture->stop();
  EXPECT_EQ(h.count("capture:state", R"("active":false)"), 2u);
}

// Only the microphone is lost, so the capture stays active on system audio. `mic` keeps telling
// what was asked for, while `mic_recording` follows the device.
TEST(CaptureSession, ALostSourceIsToldAndItsCutSpeechStoredWhileTheCaptureRuns) {
  Harness h;
  h.devices[CaptureDevice::microphone] = Device::loses_device;
  auto capture = h.make();
  ASSERT_TRUE(capture->start(options(true, true)).ok());
  h.lose.set_value();
  ASSERT_TRUE(h.await("capture:error", "The microphone is gone."));
  ASSERT_TRUE(h.await("capture:state", R"("mic_recording":false,"system_recording":true)"));
  // The speech cut by the loss was transcribed and stored without waiting for the stop.
  ASSERT_TRUE(h.await("transcript:segment", R"("speaker":"You")"));
  EXPECT_EQ(h.count("audio:level", R"({"source":"mic","level":0.0})"), 1u);
  CaptureState now = capture->state();
  EXPECT_TRUE(now.active);
  EXPECT_TRUE(now.mic);  // what was asked for stays
  EXPECT_FALSE(now.mic_recording);
  EXPECT_TRUE(now.system_recording);

  h.back.set_value();
  // Two events are needed because the start already published one with both sources recording;
  // waiting for one would succeed before the device is back.
  ASSERT_TRUE(h.await("capture:state", R"("mic_recording":true,"system_recording":true)", 2));
  EXPECT_TRUE(capture->state().mic_recording);
  EXPECT_EQ(h.count("capture:error"), 1u);  // a return is no error
  capture->stop();
  // Still one segment: the stop must not store the cut speech again, and the device sent no new
  // speech after its return.
  EXPECT_EQ(h.count("transcript:segment", R"("speaker":"You")"), 1u);
}

// state() has to answer while start() is held inside the model load, whereas stop() has to queue
// behind it. The slot stays empty until the start has succeeded.
TEST(CaptureSession, StatusDoesNotWaitForAStartInProgress) {
  Harness h;
  std::promise<void> release;
  // Shared because the loader is a std::function, whose target must be copyable, and a plain
  // std::future is not.
  auto gate = release.get_future().share();
  h.loader = [gate] {
    gate.wait();  // a slow model load
    return Result<std::unique_ptr<SpeechDecoder>>(std::make_unique<ScriptedDecoder>(
        std::deque<Result<std::vector<std::string>>>{}, std::make_shared<ScriptedDecoder::Log>()));
  };
  auto capture = h.make();
  auto first = std::async(std::launch::async, [&] { return capture->start(options(true, false)); });
  while (h.loads == 0) std::this_thread::sleep_for(1ms);

  // Run on its own thread so that wait_for can tell a blocked call from an answered one.
  auto status = std::async(std::launch::async, [&] { return capture->state(); });
  ASSERT_EQ(status.wait_for(2s), std::future_status::ready) << "status waited for the model load";
  EXPECT_FALSE(status.get().active);
  EXPECT_EQ(h.slot.copy(), nullptr);
  // A stop waits for the start and then ends it.
  auto stop = std::async(std::launch::async, [&] { return capture->stop(); });
  EXPECT_EQ(stop.wait_for(100ms), std::future_status::timeout);
  release.set_value();
  // The waiting stop does not cancel the start: the start still reports success and is ended
  // afterwards.
  ASSERT_TRUE(first.get().ok());
  EXPECT_FALSE(stop.get().active);
  EXPECT_FALSE(capture->running());
}

// The second start may not answer early, since its answer depends on the first: "already running"
// if that one succeeds, a normal start if it fails.
TEST(CaptureSession, ASecondStartWaitsForTheOutcomeOfTheFirst) {
  for (const bool first_succeeds : {true, false}) {
    SCOPED_TRACE(first_succeeds ? "the first start succeeds" : "the first start fails");
    Harness h;
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> calls{0};
    h.loader = [gate, &calls, first_succeeds]() -> Result<std::unique_ptr<SpeechDecoder>> {
      // Only the first load waits at the gate. After a failed first start, the second one gets a
      // working decoder straight away.
      if (calls++ == 0) {
        gate.wait();  // the first start is still loading its model
        if (!first_succeeds) return make_error("Could not load the speech model.");
      }
      return std::unique_ptr<SpeechDecoder>(
          std::make_unique<ScriptedDecoder>(std::deque<Result<std::vector<std::string>>>{},
                                            std::make_shared<ScriptedDecoder::Log>()));
    };
    auto capture = h.make();
    auto first =
        std::async(std::launch::async, [&] { return capture->start(options(true, false)); });
    while (h.loads == 0) std::this_thread::sleep_for(1ms);
    auto second =
        std::async(std::launch::async, [&] { return capture->start(options(false, true)); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout)
        << "answered before the first start ended";
    release.set_value();
    const auto first_outcome = first.get();
    const auto second_outcome = second.get();
    EXPECT_EQ(first_outcome.ok(), first_succeeds);
    if (first_succeeds) {
      ASSERT_FALSE(second_outcome.ok());
      EXPECT_EQ(second_outcome.error().message(),
                "Audio capture is already running. Stop it first.");
      EXPECT_TRUE(capture->state().mic);
    } else {
      ASSERT_TRUE(second_outcome.ok()) << second_outcome.error().message();
      EXPECT_TRUE(capture->state().system);
    }
    // Holds for both rounds: the start that was refused or failed publishes no active state.
    EXPECT_EQ(h.count("capture:state", R"("active":true)"), 1u);
    capture->stop();
  }
}

}  // namespace
}  // namespace dravik
