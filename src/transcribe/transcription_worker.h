#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/audio_chunk.h"
#include "audio/event_sink.h"
#include "core/channel.h"
#include "core/result.h"
#include "transcribe/speech_decoder.h"

namespace dravik {

// Stores one transcript line; returns its row id. Called on the worker thread.
using InsertSegment =
    std::function<Result<int64_t>(const std::string& session_id, const std::string& speaker,
                                  const std::string& text, uint64_t start_ms, uint64_t end_ms)>;

// Payload of "transcript:segment".
std::string transcript_segment_json(int64_t id, const std::string& session_id,
                                    const std::string& speaker, const std::string& text,
                                    uint64_t start_ms, uint64_t end_ms);

// Sends "capture:error" with `sentence` (a JSON string) when `emit` is set.
void emit_capture_error(const EmitEvent& emit, const std::string& sentence);

// Body of a session's transcription thread: transcribes segments in arrival order until every
// sender is gone and the queue is empty, stores non-empty lines when `persist` (an unsaved line
// gets id -(lines sent so far + 1)), emits "transcript:segment" and, for a failed decode,
// "capture:error". Lines the store refuses are kept (bounded) and written, in order, before the
// next line and every `retry_every` until it can write; "capture:error" says so when saving
// stops working, and at the end says how many lines stayed unwritten. Owns `decoder` and
// releases it before returning.
void run_transcription_worker(const EmitEvent& emit, std::unique_ptr<SpeechDecoder> decoder,
                              Channel<SpeechSegment>::Receiver segments, std::string session_id,
                              bool persist, const InsertSegment& insert,
                              std::chrono::milliseconds retry_every = std::chrono::seconds(1));

}  // namespace dravik
