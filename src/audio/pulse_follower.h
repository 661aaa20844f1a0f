#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_chunk.h"
#include "audio/pulse_capture.h"
#include "core/channel.h"

namespace dravik {

// Keeps one recording stream on the device a source should record now: it follows the server's
// defaults, sends a `lost` message on the chunk channel when no device records and a `resumed`
// one when a device records again, and reconnects to a lost server with backoff. Its work runs on
// a PulseAudio loop thread of its own; made and destroyed on the capture thread.
class PulseFollower {
 public:
  PulseFollower(CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                PulseCaptureOptions options);
  // Ends the stream, the connection and the loop thread (no callback runs after it), then
  // releases the chunk sender, so the chunk channel closes.
  ~PulseFollower();
  PulseFollower(const PulseFollower&) = delete;
  PulseFollower& operator=(const PulseFollower&) = delete;

  // Connects and waits until the stream records: nothing, or the start-up error text. A failed
  // start leaves nothing running. Call once.
  std::optional<std::string> start();

  // Exposed only to the loop callbacks in the .cpp.
  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace dravik
