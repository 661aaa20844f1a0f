#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/child_process.h"
#include "core/guarded.h"
#include "core/result.h"

namespace dravik {

using SpeechSlot = Guarded<std::optional<ChildProcess>>;

// Starts espeak-ng through `sh -c 'exec espeak-ng -- "$DRAVIK_SPEAK"'` with the text only in
// the environment, so nothing in it is read as a command or an option. Does not wait.
// Error: the system's text, also when espeak-ng is not on the search path. `program` is a seam
// for tests (the shell to start).
Result<ChildProcess> spawn_speech(const std::string& text, const std::string& program = "sh");

// Ends the stored speech process, if any, and waits for it; the slot stays locked meanwhile so
// nobody sees it empty while the old voice still talks. Never fails.
void stop_speaking(SpeechSlot& slot);

// Stores a started speech process. A process still stored (another speak stored one after our
// stop) is ended too: two voices never talk over each other.
void store_speech(SpeechSlot& slot, ChildProcess process);

// Polls every `period` until the process with `pid` has ended (then clears the slot), was
// stopped, or was replaced. Blocking; for the blocking pool.
void watch_speech_process(SpeechSlot& slot, std::uint32_t pid,
                          std::chrono::milliseconds period = std::chrono::milliseconds(80));

}  // namespace dravik
