#pragma once

#include <string>

#include "audio/audio_chunk.h"
#include "audio/event_sink.h"
#include "core/channel.h"

namespace dravik {

// Body of one source's pipeline thread: down-mixes and resamples every chunk to 16 kHz mono,
// segments it, sends finished segments labelled with `speaker` and emits "audio:level" about every
// 100 ms. When every chunk sender is gone it flushes the open segment, emits level 0 and returns.
void run_source_pipeline(const EmitEvent& emit, Channel<AudioChunk>::Receiver chunks,
                         Channel<SpeechSegment>::Sender segments, std::string speaker,
                         std::string source_id);

}  // namespace dravik
