#include "transcribe/transcription_worker.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/diag_log.h"
#include "transcribe/unsaved_lines.h"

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

void emit_capture_error(const EmitEvent& emit, const std::string& sentence) {
  if (emit)
    emit("capture:error",
         nlohmann::json(sentence).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

// Stores the lines of one capture, and keeps the ones the store refuses until it can write.
class LineWriter {
 public:
  LineWriter(const EmitEvent& emit, const InsertSegment& insert, const std::string& session_id)
      : m_emit(emit), m_insert(insert), m_session_id(session_id) {}

  bool has_unsaved() const { return !m_unsaved.empty(); }

  // The line's row id, or nothing while the store refuses (the line is kept to be written later).
  std::optional<int64_t> store(UnsavedLines::Line line) {
    retry();  // the kept lines go first, so the stored order is the spoken one
    if (m_unsaved.empty()) {
      auto row = m_insert(m_session_id, line.speaker, line.text, line.start_ms, line.end_ms);
      if (row) return row.value();
      refused(row.error().message());
    }
    m_unsaved.keep(std::move(line));
    return std::nullopt;
  }

  // Writes what was kept, in order, as far as the store lets it.
  void retry() {
    if (m_unsaved.empty()) return;
    auto written = m_unsaved.write(m_session_id, m_insert);
    if (!written) return refused(written.error().message());
    m_failing = false;
    diag_log("transcript: the lines kept while the store could not write are saved");
  }

  // At the end of the capture: says what could not be written.
  void finish() {
    retry();
    const std::size_t unwritten = m_unsaved.size() + m_unsaved.lost();
    if (unwritten == 0) return;
    const std::string sentence = std::to_string(unwritten) + (unwritten == 1 ? " line" : " lines") +
                                 " of the transcript could not be saved: " + m_reason;
    diag_log("transcript: " + sentence);
    emit_capture_error(m_emit, sentence);
  }

 private:
  // Said once each time saving stops working, not for every refused line.
  void refused(const std::string& reason) {
    m_reason = reason;
    if (m_failing) return;
    m_failing = true;
    const std::string sentence = "The transcript is not being saved: " + reason +
                                 ". Its lines are kept and saved when the store can write again.";
    diag_log("transcript: " + sentence);
    emit_capture_error(m_emit, sentence);
  }

  const EmitEvent& m_emit;
  const InsertSegment& m_insert;
  const std::string& m_session_id;
  UnsavedLines m_unsaved;
  std::string m_reason;  // the store's last refusal
  bool m_failing = false;
};

}  // namespace

void run_transcription_worker(const EmitEvent& emit, std::unique_ptr<SpeechDecoder> decoder,
                              Channel<SpeechSegment>::Receiver segments, std::string session_id,
                              bool persist, const InsertSegment& insert,
                              std::chrono::milliseconds retry_every) {
  const bool storing = persist && insert;
  LineWriter writer(emit, insert, session_id);
  int64_t emitted = 0;
  for (;;) {
    std::optional<SpeechSegment> segment;
    if (storing && writer.has_unsaved()) {
      bool closed = false;
      segment = segments.receive_for(retry_every, &closed);
      if (closed) break;
      if (!segment) {
        writer.retry();
        continue;
      }
    } else {
      segment = segments.receive();
      if (!segment) break;
    }
    Result<std::string> text = transcribe_segment(*decoder, segment->samples);
    segment->samples = {};
    if (!text) {
      emit_capture_error(emit, text.error().message());
      continue;
    }
    if (text.value().empty()) continue;
    int64_t id = -(emitted + 1);
    if (storing) {
      // A line the store refuses still shows, with a session-local negative id.
      auto row = writer.store({segment->speaker, text.value(), segment->start_ms, segment->end_ms});
      if (row) id = *row;
    }
    if (emit) {
      emit("transcript:segment",
           transcript_segment_json(id, session_id, segment->speaker, text.value(),
                                   segment->start_ms, segment->end_ms));
    }
    ++emitted;
  }
  if (storing) writer.finish();
  decoder.reset();
}

}  // namespace dravik
