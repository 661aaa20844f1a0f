#pragma once

#include <functional>
#include <string>

#include "audio/audio_chunk.h"
#include "audio/event_sink.h"
#include "core/channel.h"

namespace dravik {

// Told on the pipeline thread when the source stops recording (`recording` false, with the
// sentence for the user) or records again.
using SourceChange = std::function<void(bool recording, const std::string& note)>;

// Body of one source's pipeline thread: down-mixes and resamples every chunk to 16 kHz mono,
// segments it, sends finished segments labelled with `speaker` and emits "audio:level" about every
// 100 ms. A `lost` chunk closes and sends the open segment and emits level 0 before `on_change`
// hears of it; after a `resumed` one the segment times go on from the time the source was gone.
// When every chunk sender is gone it flushes the open segment, emits level 0 and returns.
void run_source_pipeline(const EmitEvent& emit, Channel<AudioChunk>::Receiver chunks,
                         Channel<SpeechSegment>::Sender segments, std::string speaker,
                         std::string source_id, const SourceChange& on_change = {});

}  // namespace dravik
