#pragma once

#include <chrono>
#include <string>

#include "audio/audio_chunk.h"
#include "core/channel.h"

namespace dravik {

enum class CaptureDevice { microphone, system_audio };

// The one reply a capture thread gives when its stream runs or cannot start.
struct StartReply {
  bool ok = false;
  std::string error;
};

struct StopSignal {};

struct PulseCaptureOptions {
  // Record from this source instead of the default one (tests point it at a prepared source).
  std::string source_override;
  // Limit for the start: connecting, the queries and the stream start together.
  std::chrono::milliseconds open_timeout{3000};
  // Record fragment length; short fragments keep meters and segment ends timely.
  std::chrono::milliseconds fragment{10};
};

// Body of a capture thread: microphone = the default source (none when that is the default
// sink's own monitor), system audio = the monitor of the default sink. Replies once on `ready`:
// the start-up error text, or success once the stream records. Then, until every stop sender is
// gone, it follows the defaults and reconnects to a lost server; when nothing records it sends a
// `lost` chunk with the sentence for the user, and a `resumed` chunk once a device records again.
// Chunks go to `chunks` from PulseAudio's own thread; the chunk channel closes at the stop, or at
// once when the start failed.
void run_pulse_capture(CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                       Channel<StopSignal>::Receiver stop, Channel<StartReply>::Sender ready,
                       PulseCaptureOptions options = {});

}  // namespace dravik
