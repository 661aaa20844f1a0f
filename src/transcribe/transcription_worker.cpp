#include "transcribe/transcription_worker.h"

#include <nlohmann/json.hpp>

namespace dravik {

std::string transcript_segment_json(int64_t id, const std::string& session_id,
                                    const std::string& speaker, const std::string& text,
                                    uint64_t start_ms, uint64_t end_ms) {
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["session_id"] = session_id;
  payload["speaker"] = speaker;
  payload["text"] = text;
  payload["start_ms"] = start_ms;
  payload["end_ms"] = end_ms;
  // Decoded text is valid UTF-8 already; replace rather than throw should a session id not be.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void run_transcription_worker(const EmitEvent& emit, std::unique_ptr<SpeechDecoder> decoder,
                              Channel<SpeechSegment>::Receiver segments, std::string session_id,
                              bool persist, const InsertSegment& insert) {
  int64_t emitted = 0;
  while (auto segment = segments.receive()) {
    Result<std::string> text = transcribe_segment(*decoder, segment->samples);
    segment->samples = {};
    if (!text) {
      if (emit)
        emit("capture:error", nlohmann::json(text.error().message())
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      continue;
    }
    if (text.value().empty()) continue;
    int64_t id = -(emitted + 1);
    if (persist && insert) {
      // A failed insert still shows the line, with a session-local negative id.
      auto row =
          insert(session_id, segment->speaker, text.value(), segment->start_ms, segment->end_ms);
      if (row) id = row.value();
    }
    if (emit) {
      emit("transcript:segment",
           transcript_segment_json(id, session_id, segment->speaker, text.value(),
                                   segment->start_ms, segment->end_ms));
    }
    ++emitted;
  }
  decoder.reset();
}

}  // namespace dravik
