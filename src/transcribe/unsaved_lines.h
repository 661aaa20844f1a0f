#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "transcribe/transcription_worker.h"

namespace dravik {

// The transcript lines of one capture that the store refused, kept in arrival order until it
// can write again. Bounded: past `limit` lines a new one is counted as lost, never kept, so a
// store that stays broken cannot use up the memory. Used by one thread.
class UnsavedLines {
 public:
  static constexpr std::size_t kDefaultLimit = 5000;
  explicit UnsavedLines(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

  struct Line {
    std::string speaker;
    std::string text;
    uint64_t start_ms = 0;
    uint64_t end_ms = 0;
  };

  bool empty() const { return m_lines.empty(); }
  std::size_t size() const { return m_lines.size(); }
  std::size_t lost() const { return m_lost; }

  // Keeps `line` after the others, or counts it lost when the queue is full.
  void keep(Line line);

  // Writes the kept lines in order until one is refused; that one and the rest stay. Gives the
  // store's sentence for the refusal.
  Result<void> write(const std::string& session_id, const InsertSegment& insert);

 private:
  std::size_t m_limit;
  std::deque<Line> m_lines;
  std::size_t m_lost = 0;
};

}  // namespace dravik
