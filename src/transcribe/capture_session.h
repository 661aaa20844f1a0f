#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/event_sink.h"
#include "audio/pulse_capture.h"
#include "core/guarded.h"
#include "core/result.h"
#include "transcribe/capture_types.h"
#include "transcribe/speech_decoder.h"
#include "transcribe/transcription_worker.h"

namespace dravik {

using CaptureBody = std::function<void(CaptureDevice, Channel<AudioChunk>::Sender,
                                       Channel<StopSignal>::Receiver, Channel<StartReply>::Sender)>;
using LoadDecoder = std::function<Result<std::unique_ptr<SpeechDecoder>>(
    const std::filesystem::path& path, const std::string& language)>;

// Everything a capture session reaches outside itself. Each hook may be called from the thread
// that starts or stops a session; emit and insert also from the session's threads.
struct CaptureEnvironment {
  std::filesystem::path data_dir;
  EmitEvent emit;
  // The settings whisper_model and language, copied under the settings lock.
  std::function<std::pair<std::string, std::string>()> model_settings;
  InsertSegment insert;
  // After every start and stop, once "capture:state" went out: the tray icon's visibility,
  // title and tooltip. Called with no capture lock held.
  std::function<void(const CaptureState&)> apply_tray;
  // After a successful start, before its state is published (resets the auto-answer claims).
  std::function<void()> on_started;
  // Seams; empty means whisper.cpp, PulseAudio, the system clock and 15 s.
  LoadDecoder load_decoder;
  CaptureBody capture_body;
  std::function<int64_t()> now_ms;
  std::chrono::milliseconds ready_timeout{15000};
};

// A running capture: its state, the stop senders of its sources and its threads. stop() (also
// run by the destructor) ends the sources, waits for the pipelines to flush and for the worker to
// transcribe every queued segment. Made only by CaptureController::start.
class CaptureSession {
 public:
  CaptureSession() = default;
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;
  ~CaptureSession() { stop(); }

  // A copy; any thread.
  CaptureState state();
  void stop();

 private:
  friend class CaptureController;
  // On a pipeline thread: the source stopped recording (with the sentence for the user) or
  // records again. Tells the page at once; the state event only once the start was published.
  void source_changed(bool CaptureState::*recording_flag, const char* source_id, bool recording,
                      const std::string& note);
  // Emits the started state and from then on every change of it.
  CaptureState publish_started();

  EmitEvent m_emit;
  // Held while a state event is handed to the shell, so events leave in the order of the
  // changes (emitting only posts to the main loop).
  std::mutex m_state_mutex;
  CaptureState m_state;      // guarded by m_state_mutex
  bool m_published = false;  // guarded by m_state_mutex
  std::vector<Channel<StopSignal>::Sender> m_stop_senders;
  std::vector<std::thread> m_threads;
};

// Where the running session is kept: non-empty exactly while a capture runs (AppState.capture).
using CaptureSlot = Guarded<std::shared_ptr<CaptureSession>>;

// Starts and stops the session kept in a slot. start() runs on a blocking thread and may take
// seconds; the slot's lock is taken only to look and to store, so readers of the slot (status,
// tray, meeting detector) never wait for a model load or a device. A second start waits for a
// start in progress and is refused while a capture runs; stop() waits for a start in progress,
// then for every queued segment. `slot` must outlive the controller.
class CaptureController {
 public:
  CaptureController(CaptureSlot& slot, CaptureEnvironment environment);
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  Result<CaptureState> start(const CaptureOptions& options);
  CaptureState stop();
  CaptureState state();
  bool running();

 private:
  Result<std::shared_ptr<CaptureSession>> open_session(const CaptureOptions& options);
  // The tray and the diagnostic log after a start or stop; `emit_state` also sends the state.
  void publish(const CaptureState& state, bool emit_state);

  CaptureSlot& m_slot;
  CaptureEnvironment m_env;
  std::mutex m_mutex;
  std::condition_variable m_start_done;
  bool m_starting = false;  // guarded by m_mutex
};

}  // namespace dravik
