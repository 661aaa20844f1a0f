#include "system/speech.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/os_error.h"

namespace dravik {
namespace {

bool find_in_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

Result<ChildProcess> spawn_speech(const std::string& text, const std::string& program) {
  // The shell itself always starts; without this check a missing synthesizer would look like a
  // speech that ended at once.
  if (!find_in_path("espeak-ng")) return Error(os_error_text(ENOENT));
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
