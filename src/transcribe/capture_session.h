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
#include "core/result.h"
#include "transcribe/capture_types.h"
#include "transcribe/speech_decoder.h"
#include "transcribe/transcription_worker.h"

namespace dravik {

using CaptureBody = std::function<void(CaptureDevice, Channel<AudioChunk>::Sender, Channel<StopSignal>::Receiver,
                                       Channel<StartReply>::Sender)>;
using LoadDecoder =
    std::function<Result<std::unique_ptr<SpeechDecoder>>(const std::filesystem::path& path, const std::string& language)>;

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

// The one capture session of the process. start() runs on a blocking thread and may take
// seconds; state() is cheap and never waits for a start in progress, so the main thread can
// call it. stop() waits for a start in progress and then for every queued segment.
class CaptureController {
 public:
  explicit CaptureController(CaptureEnvironment environment);
  ~CaptureController();  // stops a running session
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  Result<CaptureState> start(const CaptureOptions& options);
  CaptureState stop();
  CaptureState state();
  bool running();

 private:
  struct Session {
    CaptureState state;
    std::vector<Channel<StopSignal>::Sender> stop_senders;
    std::vector<std::thread> threads;
  };

  Result<Session> open_session(const CaptureOptions& options);
  void publish(const CaptureState& state);

  CaptureEnvironment m_env;
  std::mutex m_mutex;
  std::condition_variable m_start_done;
  bool m_starting = false;           // guarded by m_mutex
  std::optional<Session> m_session;  // guarded by m_mutex
};

}  // namespace dravik
