#include "system/speech.h"

#include <thread>

namespace dravik {

Result<ChildProcess> spawn_speech(const std::string& text, const std::string& program) {
  ChildOptions options;
  options.environment.emplace_back("DRAVIK_SPEAK", text);
  // The speech goes to the sound server; the child's own output would only clutter ours.
  options.inherit_stdio = false;
  return ChildProcess::start(program, {"-c", "exec espeak-ng -- \"$DRAVIK_SPEAK\""}, options);
}

void stop_speaking(SpeechSlot& slot) {
  auto locked = slot.lock();
  if (locked->has_value()) {
    (void)(*locked)->terminate_and_wait();
    locked->reset();
  }
}

void store_speech(SpeechSlot& slot, ChildProcess process) {
  std::optional<ChildProcess> displaced;
  {
    auto locked = slot.lock();
    displaced = std::exchange(*locked, std::move(process));
  }
  if (displaced) (void)displaced->terminate_and_wait();
}

void watch_speech_process(SpeechSlot& slot, std::uint32_t pid, std::chrono::milliseconds period) {
  for (;;) {
    std::this_thread::sleep_for(period);
    auto locked = slot.lock();
    if (!locked->has_value() || (*locked)->id() != pid) return;
    auto status = (*locked)->try_wait();
    if (!status.ok() || status.value().has_value()) {
      locked->reset();
      return;
    }
  }
}

}  // namespace dravik
