/*
 * Keeps a recording stream on the right PulseAudio source through device changes and server
 * restarts. A connection that becomes ready subscribes to changes and runs a query chain (server
 * defaults, then the source or sink), whose result opens, keeps or drops the stream. The phase
 * decides where a failure goes: during the start it ends start() with a text, later it becomes a
 * `lost` chunk. The callbacks run on the loop thread with the loop's lock held, so code on another
 * thread must take that lock before it touches the shared state.
 */
#include "audio/pulse_follower.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "audio/pulse_texts.h"
#include "audio/sample_format.h"

namespace dravik {

namespace {

using std::chrono::milliseconds;

// The waits double up to the cap: 200, 400, 800, 1600, then 3000 ms, where 3200 is cut down.
constexpr milliseconds kFirstRetry{200};
constexpr milliseconds kLongestRetry{3000};
// A connection attempt while the capture runs that gets no answer for this long is given up.
constexpr milliseconds kAttemptLimit{3000};

// An empty result makes open_stream refuse the device and name the format in PulseAudio's own
// words.
std::optional<SampleFormat> to_sample_format(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleFormat::u8;
    case PA_SAMPLE_S16LE:
      return SampleFormat::i16;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24_32LE:
      return SampleFormat::i24;
    case PA_SAMPLE_S32LE:
      return SampleFormat::i32;
    case PA_SAMPLE_FLOAT32LE:
      return SampleFormat::f32;
    default:
      return std::nullopt;  // big-endian and companded formats have no name here
  }
}

// Where a source should record now, or why it cannot.
struct Target {
  std::string source;
  pa_sample_spec spec{};
  std::string error;  // set when there is no usable device; empty `source` and `error`: none
};

}  // namespace

// What the callbacks, start() and the destructor share. Each callback gets a pointer to it as user
// data, so it has to outlive the loop thread.
struct PulseFollower::State {
  enum class Phase { starting, failed, running, stopping };

  CaptureDevice device;
  // Refers to one of two constant tables that last as long as the program.
  const CaptureTexts& texts;
  PulseCaptureOptions options;
  Channel<AudioChunk>::Sender chunks;

  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* retry = nullptr;     // the next connection attempt
  pa_time_event* deadline = nullptr;  // the start's limit, then each attempt's

  Phase phase = Phase::starting;
  std::optional<std::string> start_error;
  // Set together with the outcome; start() waits for this flag, not for the signal alone, which
  // may come before the wait or without a result.
  bool start_done = false;

  std::string stream_source;  // what `stream` records
  bool stream_ready = false;
  bool lost = false;  // a loss was told and nothing records since
  milliseconds backoff = kFirstRetry;

  // The one query chain in flight; a change during it asks for another round.
  bool resolving = false;
  bool resolve_again = false;
  // Kept from the server's answer for on_source_info, which needs it to recognise the speakers'
  // monitor.
  std::string default_sink;
  // Set by the first entry of an answer, also when that entry is then rejected, so later entries
  // cannot replace it.
  bool found = false;
  Target found_target;

  // Format of `stream`, read by the data callback (same thread).
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  SampleFormat format = SampleFormat::f32;

  State(CaptureDevice d, Channel<AudioChunk>::Sender c, PulseCaptureOptions o)
      : device(d), texts(capture_texts(d)), options(std::move(o)), chunks(std::move(c)) {}

  // In these phases callbacks must neither open anything new nor tell the user anything.
  bool inactive() const { return phase == Phase::failed || phase == Phase::stopping; }
};

namespace {

using State = PulseFollower::State;

// For the microphone, "the audio system could not be reached" becomes "Microphone unavailable: the
// audio system could not be reached. Check the input device in Sound settings."
std::string config_error(const State& s, const std::string& why) {
  return std::string(s.texts.no_config) + why + s.texts.no_config_tail;
}

// The start-up text for a connection that failed with `code`.
std::string connect_error(const State& s, int code) {
  if (code == PA_ERR_CONNECTIONREFUSED) return kServerNotRunning;
  if (code == PA_ERR_TIMEOUT) return kServerNotAnswering;
  return config_error(s, pulse_error(code));
}

// Ends the start with the first outcome that arrives; the phase check turns later ones into
// no-ops. An empty error means success. The deadline goes with it, as it would otherwise fire into
// the running phase, and the signal wakes start().
void start_finished(State& s, std::optional<std::string> error) {
  if (s.phase != State::Phase::starting) return;
  s.start_error = std::move(error);
  s.start_done = true;
  s.phase = s.start_error ? State::Phase::failed : State::Phase::running;
  if (s.deadline) {
    s.api->time_free(s.deadline);
    s.deadline = nullptr;
  }
  pa_threaded_mainloop_signal(s.loop, 0);
}

// Speaks once per outage: further failures stay silent until a stream is ready again and
// on_stream_state clears the flag. The first sentence is therefore the one the user gets.
void tell_lost(State& s, std::string note) {
  if (s.lost) return;
  s.lost = true;
  (void)s.chunks.send(AudioChunk::lost(std::move(note)));
}

void drop_stream(State& s) {
  if (!s.stream) return;
  // The callbacks go first, so that disconnecting cannot call back into on_stream_state for a
  // stream being given up.
  pa_stream_set_read_callback(s.stream, nullptr, nullptr);
  pa_stream_set_state_callback(s.stream, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream))) pa_stream_disconnect(s.stream);
  pa_stream_unref(s.stream);
  s.stream = nullptr;
  s.stream_ready = false;
  s.stream_source.clear();
}

// The stream belongs to the connection and has to go before it. Timers are left alone, so a caller
// that wants another attempt schedules it itself.
void drop_context(State& s) {
  drop_stream(s);
  if (!s.context) return;
  pa_context_set_state_callback(s.context, nullptr, nullptr);
  pa_context_set_subscribe_callback(s.context, nullptr, nullptr);
  pa_context_disconnect(s.context);
  pa_context_unref(s.context);
  s.context = nullptr;
  // Queries of a dropped connection give no more answers. With `resolving` still set, the next
  // resolve() would only ask for another round and wait forever.
  s.resolving = s.resolve_again = false;
}

// Takes the handle by reference and clears it, so a second call for the same timer does nothing.
void free_timer(State& s, pa_time_event*& timer) {
  if (!timer) return;
  s.api->time_free(timer);
  timer = nullptr;
}

// Gives the wall-clock time the loop's timers expect: a delay of 200 ms is added as 200000
// microseconds.
timeval after(milliseconds delay) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
  return when;
}

void connect(State& s);
void resolve(State& s);

void on_retry(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
  auto& s = *static_cast<State*>(user);
  // The handle is freed before connect(), which may schedule the next retry into the same field.
  free_timer(s, s.retry);
  if (s.phase == State::Phase::running) connect(s);
}

// Uses the current wait and then doubles it for the next time. A retry still pending is replaced,
// so at most one is scheduled.
void schedule_retry(State& s) {
  free_timer(s, s.retry);
  const timeval when = after(s.backoff);
  s.backoff = std::min(s.backoff * 2, kLongestRetry);
  s.retry = s.api->time_new(s.api, &when, on_retry, &s);
}

// Serves two limits. During the start it covers everything up to a recording stream, and the text
// depends on how far that got: no ready connection, a stream that does not run yet, or queries
// without an answer. Later it covers a single connection attempt.
void on_deadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
  auto& s = *static_cast<State*>(user);
  free_timer(s, s.deadline);
  if (s.phase == State::Phase::starting) {
    // Name the step that got no answer.
    if (!s.context || pa_context_get_state(s.context) != PA_CONTEXT_READY) {
      start_finished(s, std::string(kServerNotAnswering));
    } else if (s.stream) {
      start_finished(s, std::string(s.texts.not_started) + pulse_error(PA_ERR_TIMEOUT));
    } else {
      start_finished(s, config_error(s, pulse_error(PA_ERR_TIMEOUT)));
    }
  } else if (s.phase == State::Phase::running && s.context &&
             pa_context_get_state(s.context) != PA_CONTEXT_READY) {
    drop_context(s);  // a server that accepts and never answers
    schedule_retry(s);
  }
}

// Empties the stream's buffer, one chunk per fragment. The samples are copied or converted before
// pa_stream_drop, because the peeked memory belongs to the library and is valid only until then.
void on_samples(pa_stream* stream, size_t, void* user) {
  auto& s = *static_cast<State*>(user);
  try {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      // Zero bytes mean an empty buffer, where nothing was peeked and so nothing may be dropped. A
      // hole has a length but no data and does need the drop below.
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      if (data) {
        AudioChunk chunk({}, s.sample_rate, s.channels);
        switch (s.format) {
          case SampleFormat::i16:
            // The span counts samples, not bytes: 10 ms of 48 kHz stereo in 16 bits is 1920 bytes,
            // so 960 samples.
            chunk.samples =
                convert_i16({static_cast<const int16_t*>(data), bytes / sizeof(int16_t)});
            break;
          case SampleFormat::i32:
            chunk.samples =
                convert_i32({static_cast<const int32_t*>(data), bytes / sizeof(int32_t)});
            break;
          // Whatever is not i16 or i32 is read as 32-bit float; a further format let through by
          // open_stream needs a case of its own here.
          default: {
            const auto* f = static_cast<const float*>(data);
            chunk.samples.assign(f, f + bytes / sizeof(float));
          }
        }
        (void)s.chunks.send(std::move(chunk));
      }
      pa_stream_drop(stream);  // also skips a hole (data null)
    }
  } catch (...) {
    // Nothing may unwind into PulseAudio; an allocation failure loses this buffer only.
  }
}

// Receives the outcome of pa_stream_connect_record and any later end of the stream. Ready finishes
// the start or ends an outage; a stream that merely moved to another source without a loss sends
// no `resumed`.
void on_stream_state(pa_stream* stream, void* user) {
  auto& s = *static_cast<State*>(user);
  if (stream != s.stream || s.inactive()) return;
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) {
    s.stream_ready = true;
    if (s.phase == State::Phase::starting) return start_finished(s, std::nullopt);
    if (s.lost) {
      s.lost = false;
      (void)s.chunks.send(AudioChunk::resumed());
    }
    return;
  }
  // Still being created: neither success nor failure yet.
  if (PA_STREAM_IS_GOOD(state)) return;
  if (s.phase == State::Phase::starting) {
    return start_finished(
        s, std::string(s.texts.not_started) + pulse_error(pa_context_errno(s.context)));
  }
  // The device went away under the stream (or refused it). A context failure is handled by the
  // context's own callback, which comes with it.
  if (!s.context || pa_context_get_state(s.context) != PA_CONTEXT_READY) return;
  // Read before drop_stream, which clears the flag. It separates a device that vanished from one
  // that refused to record.
  const bool was_recording = s.stream_ready;
  drop_stream(s);
  tell_lost(s, was_recording
                   ? std::string(s.texts.device_gone)
                   : unusable_text(s.texts, std::string(s.texts.not_started) +
                                                pulse_error(pa_context_errno(s.context))));
  // A stream that never ran waits for a change of the devices instead, so it cannot spin.
  if (was_recording) resolve(s);
}

// Records from the target, replacing the stream on another source.
void open_stream(State& s, const Target& target) {
  const auto format = to_sample_format(target.spec.format);
  std::string refused;
  if (!format) {
    refused = std::string(s.texts.unsupported) + pa_sample_format_to_string(target.spec.format);
  } else if (!is_supported_capture_format(*format)) {
    refused = std::string(s.texts.unsupported) + std::string(sample_format_name(*format));
  }
  // The old stream is dropped here too: it records a source that is no longer the target.
  if (!refused.empty()) {
    drop_stream(s);
    if (s.phase == State::Phase::starting) return start_finished(s, refused);
    return tell_lost(s, unusable_text(s.texts, refused));
  }
  drop_stream(s);
  // on_samples labels and converts each chunk by these fields, so they must match the spec given
  // to pa_stream_new.
  s.sample_rate = target.spec.rate;
  s.channels = target.spec.channels;
  s.format = *format;
  pa_stream* stream = pa_stream_new(s.context, s.texts.stream_name, &target.spec, nullptr);
  std::string failure;
  if (stream) {
    s.stream = stream;
    s.stream_source = target.source;
    pa_stream_set_read_callback(stream, on_samples, &s);
    pa_stream_set_state_callback(stream, on_stream_state, &s);
    pa_buffer_attr attr;
    // The maximum value leaves a field to the server's default.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // The fragment length in bytes of this format: 10 ms of 48 kHz stereo float is 480 frames of 8
    // bytes, so 3840.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(s.options.fragment.count()) * PA_USEC_PER_MSEC, &target.spec));
    // Never moved by the server: it would move a vanished monitor's stream to the default
    // source, and system audio would silently become the microphone. Changes are followed here.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    // Success only means that the request went out; on_stream_state reports whether the stream
    // really records.
    if (pa_stream_connect_record(stream, target.source.c_str(), &attr, flags) >= 0) return;
    failure = pulse_error(pa_context_errno(s.context));
    drop_stream(s);
  } else {
    failure = pulse_error(pa_context_errno(s.context));
  }
  if (s.phase == State::Phase::starting) {
    return start_finished(s, std::string(s.texts.not_built) + failure);
  }
  tell_lost(s, unusable_text(s.texts, std::string(s.texts.not_built) + failure));
}

// Acts on the answer of a query chain: without a device the stream ends, and otherwise it stays or
// is replaced. The missing device is worded by phase, as none found during the start and as gone
// later.
void apply_target(State& s, const Target& target) {
  if (!target.error.empty() || target.source.empty()) {
    const std::string why = target.error.empty() ? std::string(s.texts.no_device) : target.error;
    drop_stream(s);
    if (s.phase == State::Phase::starting) return start_finished(s, why);
    return tell_lost(s, target.error.empty() ? std::string(s.texts.device_gone) : why);
  }
  // Many events leave the target as it was; reopening the stream for them would cut a gap into the
  // recording.
  if (s.stream && s.stream_source == target.source) return;  // already there
  open_stream(s, target);
}

// Each query chain that got an answer ends here. If something changed meanwhile, the answer may be
// stale, so it is discarded and the chain runs once more.
void finish_resolve(State& s, const Target& target) {
  s.resolving = false;
  if (s.inactive()) return;
  if (s.resolve_again) {
    s.resolve_again = false;
    return resolve(s);
  }
  apply_target(s, target);
}

// Called for each entry and then once with `eol` set, which is negative when the query failed, for
// example for an unknown name. Such a failure leaves `found` false and counts as no device. Name
// and format are copied, since `info` lasts only for the call.
void on_source_info(pa_context* context, const pa_source_info* info, int eol, void* user) {
  auto& s = *static_cast<State*>(user);
  if (context != s.context) return;
  if (!eol && info && !s.found) {
    s.found = true;
    s.found_target = Target{info->name, info->sample_spec, {}};
    // Without a capture device the server falls back to the speakers' monitor; recording that
    // as the microphone would store every played line twice, once as "You".
    const bool speakers = info->monitor_of_sink_name && !s.default_sink.empty() &&
                          s.default_sink == info->monitor_of_sink_name;
    // A source named in the options is taken as it is, even if it is the speakers' monitor.
    if (s.device == CaptureDevice::microphone && s.options.source_override.empty() && speakers)
      s.found_target = Target{};
  }
  if (eol) finish_resolve(s, s.found ? s.found_target : Target{});
}

// System audio goes from the default sink to its monitor source, recorded in the sink's own sample
// format.
void on_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* user) {
  auto& s = *static_cast<State*>(user);
  if (context != s.context) return;
  if (!eol && info && !s.found && info->monitor_source_name) {
    s.found = true;
    s.found_target = Target{info->monitor_source_name, info->sample_spec, {}};
  }
  if (eol) finish_resolve(s, s.found ? s.found_target : Target{});
}

// Checks that a query went out. Without an operation no callback will come, so the chain is closed
// here, and the start fails at once instead of running into its deadline. Releasing the reference
// does not cancel the query.
bool started(State& s, pa_operation* op) {
  if (!op) {
    s.resolving = false;
    if (s.phase == State::Phase::starting)
      start_finished(s, config_error(s, pulse_error(pa_context_errno(s.context))));
    return false;
  }
  pa_operation_unref(op);
  return true;
}

void on_server_info(pa_context* context, const pa_server_info* info, void* user) {
  auto& s = *static_cast<State*>(user);
  if (context != s.context) return;
  const std::string source = info && info->default_source_name ? info->default_source_name : "";
  s.default_sink = info && info->default_sink_name ? info->default_sink_name : "";
  // Cleared before the next query, or the result of the previous chain would be taken for this
  // one's.
  s.found = false;
  s.found_target = Target{};
  if (!s.options.source_override.empty()) {
    (void)started(s, pa_context_get_source_info_by_name(context, s.options.source_override.c_str(),
                                                        on_source_info, &s));
  } else if (s.device == CaptureDevice::system_audio) {
    if (s.default_sink.empty()) return finish_resolve(s, Target{});
    (void)started(
        s, pa_context_get_sink_info_by_name(context, s.default_sink.c_str(), on_sink_info, &s));
  } else {
    if (source.empty()) return finish_resolve(s, Target{});
    (void)started(s,
                  pa_context_get_source_info_by_name(context, source.c_str(), on_source_info, &s));
  }
}

// Asks the server where the source should record; the answer is applied in finish_resolve.
void resolve(State& s) {
  // No query is possible before the connection is ready; on_context_state calls again when it is.
  if (!s.context || pa_context_get_state(s.context) != PA_CONTEXT_READY) return;
  if (s.resolving) {
    s.resolve_again = true;
    return;
  }
  s.resolving = true;
  (void)started(s, pa_context_get_server_info(s.context, on_server_info, &s));
}

// Filters what is worth a new query: a volume change on a sink is a plain change event and is
// ignored, while a removed source starts resolve().
void on_server_event(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user) {
  auto& s = *static_cast<State*>(user);
  if (context != s.context || s.inactive()) return;
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  // The defaults change as a server event; devices come and go as new and remove events.
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE) resolve(s);
}

void on_context_state(pa_context* context, void* user) {
  auto& s = *static_cast<State*>(user);
  if (context != s.context || s.inactive()) return;
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    // The backoff restarts at its shortest wait once a server answers. During the start the
    // deadline stays, because it also covers the queries and the stream.
    if (s.phase == State::Phase::running) {
      free_timer(s, s.deadline);
      s.backoff = kFirstRetry;
    }
    // Subscribed before the first query, so that a change arriving while the query runs asks for
    // another round instead of going unnoticed.
    pa_context_set_subscribe_callback(context, on_server_event, &s);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK);
    if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
      pa_operation_unref(op);
    return resolve(s);
  }
  if (PA_CONTEXT_IS_GOOD(state)) return;
  if (s.phase == State::Phase::starting)
    return start_finished(s, connect_error(s, pa_context_errno(context)));
  // The failed connection is replaced by a new one after the wait. Repeated failures come through
  // here each time, but tell_lost reports just the first.
  drop_context(s);
  tell_lost(s, s.texts.server_gone);
  schedule_retry(s);
}

// One connection attempt; its outcome arrives in on_context_state.
void connect(State& s) {
  drop_context(s);
  s.context = pa_context_new(s.api, "Dravik");
  if (!s.context) {
    if (s.phase == State::Phase::starting)
      return start_finished(s, config_error(s, "the audio system could not be reached"));
    return schedule_retry(s);
  }
  pa_context_set_state_callback(s.context, on_context_state, &s);
  // The flag keeps the library from launching a sound server itself; a missing one is reported or
  // retried.
  if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const int code = pa_context_errno(s.context);
    drop_context(s);
    if (s.phase == State::Phase::starting) return start_finished(s, connect_error(s, code));
    return schedule_retry(s);
  }
  // During the start, the deadline set by start() already covers this attempt.
  if (s.phase == State::Phase::running) {
    free_timer(s, s.deadline);
    const timeval limit = after(kAttemptLimit);
    s.deadline = s.api->time_new(s.api, &limit, on_deadline, &s);
  }
}

}  // namespace

PulseFollower::PulseFollower(CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                             PulseCaptureOptions options)
    : m_state(std::make_unique<State>(device, std::move(chunks), std::move(options))) {
  // Only prepares the loop; its thread begins in start(), which also reports a loop that could not
  // be made.
  m_state->loop = pa_threaded_mainloop_new();
  if (m_state->loop) m_state->api = pa_threaded_mainloop_get_api(m_state->loop);
}

PulseFollower::~PulseFollower() {
  State& s = *m_state;
  if (s.loop) {
    pa_threaded_mainloop_lock(s.loop);
    // Set under the lock, so a callback that runs after the unlock finds the capture inactive.
    s.phase = State::Phase::stopping;
    free_timer(s, s.retry);
    free_timer(s, s.deadline);
    drop_context(s);
    // Must come before the stop, which waits for the loop thread; that thread needs the lock to
    // finish.
    pa_threaded_mainloop_unlock(s.loop);
    pa_threaded_mainloop_stop(s.loop);  // no callback runs after this
    pa_threaded_mainloop_free(s.loop);
  }
  // Released last, when no callback is left that could still send.
  s.chunks.release();
}

std::optional<std::string> PulseFollower::start() {
  State& s = *m_state;
  if (!s.loop || pa_threaded_mainloop_start(s.loop) < 0)
    return config_error(s, "the audio system could not be reached");
  // The loop thread is already running, so timer and connection are set up under its lock.
  pa_threaded_mainloop_lock(s.loop);
  const timeval limit = after(s.options.open_timeout);
  s.deadline = s.api->time_new(s.api, &limit, on_deadline, &s);
  // May fail at once, and then start_done is already set and the wait is skipped. Otherwise the
  // wait gives up the lock while it sleeps, which lets the callbacks run.
  connect(s);
  while (!s.start_done) pa_threaded_mainloop_wait(s.loop);
  // The phase is `failed` by now, so the callbacks start nothing new while the connection is taken
  // down.
  if (s.start_error) drop_context(s);
  std::optional<std::string> error = s.start_error;
  pa_threaded_mainloop_unlock(s.loop);
  return error;
}

}  // namespace dravik
