/*
 * Carries one capture thread from start to stop: it starts a follower, replies once with the
 * outcome, then sleeps while the follower's own loop thread does the recording.
 */
#include "audio/pulse_capture.h"

#include <exception>
#include <memory>
#include <optional>

#include "audio/pulse_follower.h"
#include "audio/pulse_texts.h"

namespace dravik {

void run_pulse_capture(CaptureDevice device, Channel<AudioChunk>::Sender chunks,
                       Channel<StopSignal>::Receiver stop, Channel<StartReply>::Sender ready,
                       PulseCaptureOptions options) {
  std::optional<std::string> failure;
  auto follower = std::make_unique<PulseFollower>(device, std::move(chunks), std::move(options));
  try {
    failure = follower->start();
  } catch (const std::exception& e) {
    // An exception becomes a start-up text too, so the side waiting on `ready` still gets its
    // reply.
    failure = std::string(capture_texts(device).not_built) + e.what();
  }
  if (failure) {
    follower.reset();  // the pipeline sees the chunk channel close at once
    (void)ready.send(StartReply{false, std::move(*failure)});
    return;
  }
  (void)ready.send(StartReply{true, {}});
  // A received signal changes nothing; the closing of the channel ends the wait.
  while (stop.receive()) {
  }
  follower.reset();
}

}  // namespace dravik
