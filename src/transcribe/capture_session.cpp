/*
 * Runs audio capture and transcription as threads joined by channels: each chosen source has a
 * capture thread feeding audio chunks to a pipeline thread, and the pipelines feed speech segments
 * to one shared worker that owns the decoder. The controller builds a session outside its locks,
 * stores it in the slot and announces it; stopping takes it out of the slot and joins its threads.
 * The session's state is shared with the pipeline threads, which report lost and recovered sources
 * through a callback, so it has its own mutex.
 */
#include "transcribe/capture_session.h"

#include <array>
#include <exception>

#include "audio/source_pipeline.h"
#include "core/diag_log.h"
#include "transcribe/speech_model.h"
#include "transcribe/speech_models.h"

namespace dravik {

namespace {

// The member pointers let one loop read a source's option and let its callback set the matching
// recording flag, without a branch per source.
struct SourceRow {
  const char* speaker;
  const char* id;
  bool CaptureOptions::*enabled;
  CaptureDevice device;
  bool CaptureState::*recording;
};

// Sources start in this order, and a failure of the first keeps the second from being tried.
constexpr std::array<SourceRow, 2> kSources{{
    {"You", "mic", &CaptureOptions::mic, CaptureDevice::microphone, &CaptureState::mic_recording},
    {"Others", "system", &CaptureOptions::system, CaptureDevice::system_audio,
     &CaptureState::system_recording},
}};

// Threads of a session end by themselves; an exception must not take the process down.
template <typename F>
std::thread spawn_guarded(const char* what, F body) {
  return std::thread([what, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      diag_log(std::string(what) + " ended: " + e.what());
    } catch (...) {
      diag_log(std::string(what) + " ended abnormally");
    }
  });
}

// Every stop is released before the first join, so the sources wind down side by side instead of
// one after another. Clearing both lists makes a second call do nothing.
void release_and_join(std::vector<Channel<StopSignal>::Sender>& stops,
                      std::vector<std::thread>& threads) {
  for (auto& stop : stops) stop.release();
  stops.clear();
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
  threads.clear();
}

int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Fills the empty hooks that later code calls untested. The hooks model_settings, on_started and
// apply_tray may stay empty and are checked where they are used.
CaptureController::CaptureController(CaptureSlot& slot, CaptureEnvironment environment)
    : m_slot(slot), m_env(std::move(environment)) {
  if (!m_env.load_decoder) {
    m_env.load_decoder = [](const std::filesystem::path& path,
                            const std::string& language) -> Result<std::unique_ptr<SpeechDecoder>> {
      auto model = TRY(SpeechModel::load(path, language));
      return std::unique_ptr<SpeechDecoder>(std::move(model));
    };
  }
  if (!m_env.capture_body) {
    m_env.capture_body = [](CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                            Channel<StopSignal>::Receiver stop, Channel<StartReply>::Sender ready) {
      run_pulse_capture(device, std::move(chunks), std::move(stop), std::move(ready));
    };
  }
  if (!m_env.now_ms) m_env.now_ms = system_now_ms;
}

// The state mutex is not held here: a pipeline that is still finishing may need it in
// source_changed, and joining that thread under the lock would deadlock.
void CaptureSession::stop() { release_and_join(m_stop_senders, m_threads); }

CaptureState CaptureSession::state() {
  std::lock_guard lock(m_state_mutex);
  return m_state;
}

// The flag changes even before the start is announced, but the state event waits for m_published.
// If the microphone is lost while the system source is still starting, only the error note goes
// out now; publish_started then sends mic true with mic_recording false. Emitting under the lock
// keeps events in the order of the changes.
void CaptureSession::source_changed(bool CaptureState::*recording_flag, const char* source_id,
                                    bool recording, const std::string& note) {
  diag_log(std::string(source_id) +
           (recording ? " capture records again" : " capture lost: " + note));
  std::lock_guard lock(m_state_mutex);
  m_state.*recording_flag = recording;
  if (!m_emit) return;
  if (!note.empty()) emit_capture_error(m_emit, note);
  if (m_published) m_emit("capture:state", capture_state_json(m_state));
}

// Setting m_published and emitting in one lock hold means a source change is either part of this
// first event or follows it as its own.
CaptureState CaptureSession::publish_started() {
  std::lock_guard lock(m_state_mutex);
  m_published = true;
  if (m_emit) m_emit("capture:state", capture_state_json(m_state));
  return m_state;
}

// Works in three phases: claim with m_starting, open without the lock, then store the result and
// drop the claim.
Result<CaptureState> CaptureController::start(const CaptureOptions& options) {
  if (!options.consent)
    return make_error(
        "Capture needs your confirmation that recording and transcription are permitted.");
  if (!options.mic && !options.system) return make_error("Choose at least one audio source.");
  {
    // The slot is claimed here and filled at the end; the lock itself is not held meanwhile,
    // so status queries on the main thread never wait for a model load or a device. A start in
    // progress is waited for: only its success makes this one "already running".
    std::unique_lock lock(m_mutex);
    m_start_done.wait(lock, [&] { return !m_starting; });
    const bool running =
        m_slot.with([](std::shared_ptr<CaptureSession>& session) { return session != nullptr; });
    if (running) return make_error("Audio capture is already running. Stop it first.");
    m_starting = true;
  }
  Result<std::shared_ptr<CaptureSession>> opened =
      [&]() -> Result<std::shared_ptr<CaptureSession>> {
    // Creating a thread can throw. Turned into an error here, it still reaches the code that
    // clears m_starting; otherwise later calls to start() and stop() would wait forever.
    try {
      return open_session(options);
    } catch (const std::exception& e) {
      return make_error(std::string("failed to spawn thread: ") + e.what());
    }
  }();
  std::shared_ptr<CaptureSession> session;
  {
    std::lock_guard lock(m_mutex);
    m_starting = false;
    if (opened) {
      session = opened.release_value();
      // Filled in the same hold that clears m_starting, so a waiting call finds either the
      // finished session or an empty slot, never a gap between the two.
      m_slot.exchange(session);
    }
  }
  m_start_done.notify_all();
  if (!opened) return opened.release_error();
  if (m_env.on_started) m_env.on_started();
  // The local shared_ptr keeps the session alive here even if another thread has already taken it
  // out of the slot.
  const CaptureState state = session->publish_started();
  publish(state, false);
  return state;
}

// Loads the model before touching a device, so a bad model name or file fails with no thread
// started. On success the session is already running: two threads per source plus the worker, so
// five with both sources.
Result<std::shared_ptr<CaptureSession>> CaptureController::open_session(
    const CaptureOptions& options) {
  auto [model_name, language] = m_env.model_settings
                                    ? m_env.model_settings()
                                    : std::pair<std::string, std::string>{"base.en", "en"};
  auto path = TRY(model_path(m_env.data_dir, model_name));
  std::unique_ptr<SpeechDecoder> decoder = TRY(m_env.load_decoder(path, language));

  auto [segment_sender, segment_receiver] = Channel<SpeechSegment>::create();
  // On any way out before it is stored, the session's destructor stops and joins what started.
  auto session = std::make_shared<CaptureSession>();
  session->m_emit = m_env.emit;
  // Set before any source runs, so that a loss reported from then on is never overwritten.
  CaptureState& state = session->m_state;
  // Written without the state mutex, since no other thread knows the session yet.
  state.active = true;
  state.session_id = options.session_id;
  state.mic = state.mic_recording = options.mic;
  state.system = state.system_recording = options.system;
  std::optional<std::string> failure;

  for (const auto& row : kSources) {
    if (!(options.*row.enabled)) continue;
    auto [chunk_sender, chunk_receiver] = Channel<AudioChunk>::create();
    auto [stop_sender, stop_receiver] = Channel<StopSignal>::create();
    auto [ready_sender, ready_receiver] = Channel<StartReply>::create();
    // Stored before the thread starts, so that cleanup can release it whatever fails next.
    session->m_stop_senders.push_back(std::move(stop_sender));
    session->m_threads.push_back(spawn_guarded(
        "capture thread",
        [body = m_env.capture_body, device = row.device, chunks = std::move(chunk_sender),
         stop = std::move(stop_receiver), ready = std::move(ready_sender)]() mutable {
          body(device, std::move(chunks), std::move(stop), std::move(ready));
        }));
    // The session outlives its threads: stop() joins them before it goes.
    SourceChange on_change = [owner = session.get(), row](bool recording, const std::string& note) {
      owner->source_changed(row.recording, row.id, recording, note);
    };
    // Started before the reply is awaited, so chunks have a reader from the beginning. Each
    // pipeline gets its own copy of the segment sender.
    session->m_threads.push_back(spawn_guarded(
        "source pipeline", [emit = m_env.emit, chunks = std::move(chunk_receiver),
                            segments = segment_sender, speaker = std::string(row.speaker),
                            id = std::string(row.id), on_change = std::move(on_change)]() mutable {
          run_source_pipeline(emit, std::move(chunks), std::move(segments), std::move(speaker),
                              std::move(id), on_change);
        }));
    bool closed = false;
    // The wait applies to each source in turn, so with both enabled a start can take nearly twice
    // ready_timeout here.
    auto reply = ready_receiver.receive_for(m_env.ready_timeout, &closed);
    if (!reply) {
      failure = std::string("Timed out starting ") + row.id + " capture.";
    } else if (!reply->ok) {
      failure = reply->error;
    }
    if (failure) break;
  }
  // Leaves the pipelines as the only holders of a sender, so this function does not keep the
  // segment channel open after they end.
  segment_sender.release();
  if (failure) {
    // Pipelines flush into a channel nobody reads; the receiver goes first so they never block.
    { auto drop = std::move(segment_receiver); }
    return make_error(*failure);
  }
  // Comes last in the thread list, so stop() joins it after the pipelines that feed it.
  session->m_threads.push_back(
      spawn_guarded("transcription worker",
                    [emit = m_env.emit, insert = m_env.insert, decoder = std::move(decoder),
                     segments = std::move(segment_receiver), session_id = options.session_id,
                     persist = options.persist]() mutable {
                      run_transcription_worker(emit, std::move(decoder), std::move(segments),
                                               std::move(session_id), persist, insert);
                    }));
  {
    // The pipelines are running by now and may be changing the state, so this write needs the
    // lock. The time is taken after every source has replied and so leaves out the model load.
    std::lock_guard lock(session->m_state_mutex);
    session->m_state.started_at = m_env.now_ms();
  }
  return session;
}

// Waits for a start in progress so that its session is stopped too. The slot is emptied before the
// join, so state() reports idle while the threads are still finishing. Without a session the idle
// state is published all the same.
CaptureState CaptureController::stop() {
  std::shared_ptr<CaptureSession> session;
  {
    std::unique_lock lock(m_mutex);
    m_start_done.wait(lock, [&] { return !m_starting; });
    session = m_slot.exchange(nullptr);
  }
  if (session) session->stop();
  const CaptureState idle;
  publish(idle, true);
  return idle;
}

// Takes the session's state mutex inside the slot's lock and returns a copy, so the result stays
// valid after the session is gone.
CaptureState CaptureController::state() {
  return m_slot.with([](std::shared_ptr<CaptureSession>& session) {
    return session ? session->state() : CaptureState{};
  });
}

bool CaptureController::running() {
  return m_slot.with([](std::shared_ptr<CaptureSession>& session) { return session != nullptr; });
}

// start() passes false for emit_state because publish_started has already sent the event under the
// session's lock; stop() has no session left to do so and passes true.
void CaptureController::publish(const CaptureState& state, bool emit_state) {
  if (emit_state && m_env.emit) m_env.emit("capture:state", capture_state_json(state));
  if (m_env.apply_tray) m_env.apply_tray(state);
  diag_log(state.active ? "audio capture started" : "audio capture stopped");
}

}  // namespace dravik
