#include "audio/pulse_capture.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "audio/sample_format.h"

namespace dravik {

namespace {

using Clock = std::chrono::steady_clock;

struct Texts {
  const char* no_device;
  const char* no_config;  // with the library's text before the rest
  const char* no_config_tail;
  const char* unsupported;
  const char* not_built;
  const char* not_started;
  const char* stream_error;
};

constexpr Texts kMicTexts{
    "No microphone found. Connect one and check Sound settings.",
    "Microphone unavailable: ",
    ". Check the input device in Sound settings.",
    "Unsupported microphone sample format: ",
    "Could not open microphone: ",
    "Could not start microphone: ",
    "[dravik] microphone stream error: ",
};

constexpr Texts kSystemTexts{
    "No speakers or headphones found. System audio capture records what the default output device "
    "plays.",
    "System audio unavailable: ",
    "",
    "Unsupported system audio sample format: ",
    "Could not open system audio: ",
    "Could not start system audio: ",
    "[dravik] system audio stream error: ",
};

// The one place that turns a PulseAudio error code into text.
std::string pulse_error(int code) { return pa_strerror(code); }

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

// State shared with PulseAudio's callbacks; outlives the stream.
struct StreamSink {
  Channel<AudioChunk>::Sender chunks;
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  SampleFormat format = SampleFormat::f32;
  const char* error_prefix = "";
  bool running = false;  // set once READY was seen, so later failures are stream errors
};

void on_input_samples(pa_stream* stream, size_t, void* user) {
  auto* sink = static_cast<StreamSink*>(user);
  try {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      if (data) {
        AudioChunk chunk{{}, sink->sample_rate, sink->channels};
        switch (sink->format) {
          case SampleFormat::i16:
            chunk.samples =
                convert_i16({static_cast<const int16_t*>(data), bytes / sizeof(int16_t)});
            break;
          case SampleFormat::i32:
            chunk.samples =
                convert_i32({static_cast<const int32_t*>(data), bytes / sizeof(int32_t)});
            break;
          default: {
            const auto* f = static_cast<const float*>(data);
            chunk.samples.assign(f, f + bytes / sizeof(float));
          }
        }
        (void)sink->chunks.send(std::move(chunk));
      }
      pa_stream_drop(stream);  // also skips a hole (data null)
    }
  } catch (...) {
    // Nothing may unwind into PulseAudio; an allocation failure loses this buffer only.
  }
}

void on_stream_state(pa_stream* stream, void* user) {
  auto* sink = static_cast<StreamSink*>(user);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) sink->running = true;
  if (state == PA_STREAM_FAILED && sink->running) {
    std::fprintf(stderr, "%s%s\n", sink->error_prefix,
                 pulse_error(pa_context_errno(pa_stream_get_context(stream))).c_str());
  }
}

struct MainloopDeleter {
  void operator()(pa_threaded_mainloop* loop) const {
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }
};

// Owns the loop, context and stream; tears them down in the order PulseAudio needs.
class PulseSession {
 public:
  PulseSession() : m_loop(pa_threaded_mainloop_new()) {}
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;
  ~PulseSession() {
    if (!m_loop) return;
    pa_threaded_mainloop_lock(m_loop.get());
    if (m_stream) {
      pa_stream_set_read_callback(m_stream, nullptr, nullptr);
      pa_stream_set_state_callback(m_stream, nullptr, nullptr);
      pa_stream_disconnect(m_stream);
      pa_stream_unref(m_stream);
    }
    if (m_context) {
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
    }
    pa_threaded_mainloop_unlock(m_loop.get());
    m_loop.reset();  // stops the loop thread: no callback runs after this
  }

  pa_threaded_mainloop* loop() { return m_loop.get(); }
  pa_context* context() const { return m_context; }
  pa_stream* stream() const { return m_stream; }
  void set_context(pa_context* context) { m_context = context; }
  void set_stream(pa_stream* stream) { m_stream = stream; }

 private:
  std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> m_loop;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
};

// Waits with the loop locked until `done` holds or the deadline passes; the lock is let go while
// sleeping so that the loop thread can make progress.
bool wait_until(pa_threaded_mainloop* loop, Clock::time_point deadline,
                const std::function<bool()>& done) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    pa_threaded_mainloop_unlock(loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pa_threaded_mainloop_lock(loop);
  }
  return true;
}

struct DeviceInfo {
  bool found = false;
  bool done = false;
  std::string source;  // what to record from
  std::string monitor_of;  // the sink a monitor source listens to, empty for a capture device
  pa_sample_spec spec{};
};

struct ServerDefaults {
  bool done = false;
  std::string source;
  std::string sink;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
  auto* out = static_cast<ServerDefaults*>(user);
  if (info) {
    out->source = info->default_source_name ? info->default_source_name : "";
    out->sink = info->default_sink_name ? info->default_sink_name : "";
  }
  out->done = true;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* out = static_cast<DeviceInfo*>(user);
  if (eol) {
    out->done = true;
    return;
  }
  if (info && !out->found) {
    out->found = true;
    out->source = info->name;
    out->monitor_of = info->monitor_of_sink_name ? info->monitor_of_sink_name : "";
    out->spec = info->sample_spec;
  }
}

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* out = static_cast<DeviceInfo*>(user);
  if (eol) {
    out->done = true;
    return;
  }
  if (info && !out->found && info->monitor_source_name) {
    out->found = true;
    out->source = info->monitor_source_name;
    out->spec = info->sample_spec;
  }
}

// Opens and starts the stream; returns the error text of the failing step, or nothing.
std::optional<std::string> open_stream(PulseSession& pulse, CaptureDevice device, StreamSink& sink,
                                       const PulseCaptureOptions& options) {
  const Texts& texts = device == CaptureDevice::microphone ? kMicTexts : kSystemTexts;
  const auto deadline = Clock::now() + options.open_timeout;
  auto config_error = [&](const std::string& why) {
    return std::string(texts.no_config) + why + texts.no_config_tail;
  };
  pa_threaded_mainloop* loop = pulse.loop();
  if (!loop) return config_error("the audio system could not be reached");
  if (pa_threaded_mainloop_start(loop) < 0)
    return config_error("the audio system could not be reached");

  pa_threaded_mainloop_lock(loop);
  struct Unlock {
    pa_threaded_mainloop* loop;
    ~Unlock() { pa_threaded_mainloop_unlock(loop); }
  } unlock{loop};

  pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Dravik");
  if (!context) return config_error("the audio system could not be reached");
  pulse.set_context(context);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return config_error(pulse_error(pa_context_errno(context)));
  }
  auto context_settled = [&] {
    const auto state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  };
  if (!wait_until(loop, deadline, context_settled))
    return config_error(pulse_error(PA_ERR_TIMEOUT));
  if (pa_context_get_state(context) != PA_CONTEXT_READY)
    return config_error(pulse_error(pa_context_errno(context)));

  // Which device: an override, else the server's defaults.
  auto context_lost = [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); };
  auto run_query = [&](pa_operation* op, const bool& done) -> std::optional<std::string> {
    if (!op) return config_error(pulse_error(pa_context_errno(context)));
    const bool finished = wait_until(loop, deadline, [&] { return done || context_lost(); });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!finished) return config_error(pulse_error(PA_ERR_TIMEOUT));
    if (!done) return config_error(pulse_error(pa_context_errno(context)));
    return std::nullopt;
  };
  DeviceInfo info;
  ServerDefaults defaults;
  std::string source = options.source_override;
  if (source.empty()) {
    if (auto error = run_query(pa_context_get_server_info(context, on_server_info, &defaults),
                               defaults.done)) {
      return error;
    }
    if (device == CaptureDevice::system_audio) {
      if (defaults.sink.empty()) return std::string(texts.no_device);
      if (auto error = run_query(
              pa_context_get_sink_info_by_name(context, defaults.sink.c_str(), on_sink_info, &info),
              info.done)) {
        return error;
      }
    } else {
      source = defaults.source;
      if (source.empty()) return std::string(texts.no_device);
    }
  }
  if (!source.empty()) {
    if (auto error = run_query(
            pa_context_get_source_info_by_name(context, source.c_str(), on_source_info, &info),
            info.done)) {
      return error;
    }
  }
  if (!info.found) return std::string(texts.no_device);
  // Without a capture device the server falls back to the speakers' monitor; recording that as
  // the microphone would store every played line twice, once as "You".
  if (device == CaptureDevice::microphone && options.source_override.empty() &&
      !defaults.sink.empty() && info.monitor_of == defaults.sink) {
    return std::string(texts.no_device);
  }

  const auto format = to_sample_format(info.spec.format);
  if (!format) return std::string(texts.unsupported) + pa_sample_format_to_string(info.spec.format);
  if (!is_supported_capture_format(*format))
    return std::string(texts.unsupported) + std::string(sample_format_name(*format));

  sink.sample_rate = info.spec.rate;
  sink.channels = info.spec.channels;
  sink.format = *format;
  sink.error_prefix = texts.stream_error;

  const char* stream_name =
      device == CaptureDevice::microphone ? "Dravik microphone" : "Dravik system audio";
  pa_stream* stream = pa_stream_new(context, stream_name, &info.spec, nullptr);
  if (!stream) return std::string(texts.not_built) + pulse_error(pa_context_errno(context));
  pulse.set_stream(stream);
  pa_stream_set_read_callback(stream, on_input_samples, &sink);
  pa_stream_set_state_callback(stream, on_stream_state, &sink);

  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(
      static_cast<pa_usec_t>(options.fragment.count()) * PA_USEC_PER_MSEC, &info.spec));
  // Never moved to another source: the server would move a vanished monitor's stream to the
  // default source, and system audio would silently become the microphone.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream, info.source.c_str(), &attr, flags) < 0) {
    return std::string(texts.not_built) + pulse_error(pa_context_errno(context));
  }
  auto stream_settled = [&] {
    const auto state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  };
  if (!wait_until(loop, deadline, stream_settled))
    return std::string(texts.not_started) + pulse_error(PA_ERR_TIMEOUT);
  if (pa_stream_get_state(stream) != PA_STREAM_READY) {
    return std::string(texts.not_started) + pulse_error(pa_context_errno(context));
  }
  return std::nullopt;
}

}  // namespace

void run_pulse_capture(CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                       Channel<StopSignal>::Receiver stop, Channel<StartReply>::Sender ready,
                       PulseCaptureOptions options) {
  StreamSink sink{std::move(chunks)};
  std::optional<std::string> failure;
  auto pulse = std::make_unique<PulseSession>();
  try {
    failure = open_stream(*pulse, device, sink, options);
  } catch (const std::exception& e) {
    failure = std::string(device == CaptureDevice::microphone ? kMicTexts.not_built
                                                              : kSystemTexts.not_built) +
              e.what();
  }
  if (failure) {
    pulse.reset();          // no callback can run any more...
    sink.chunks.release();  // ...so the pipeline sees the channel close at once
    (void)ready.send(StartReply{false, std::move(*failure)});
    return;
  }
  (void)ready.send(StartReply{true, {}});
  while (stop.receive()) {
  }
  pulse.reset();
  sink.chunks.release();
}

}  // namespace dravik
