#include "transcribe/unsaved_lines.h"

namespace dravik {

void UnsavedLines::keep(Line line) {
  if (m_lines.size() >= m_limit) {
    ++m_lost;
    return;
  }
  m_lines.push_back(std::move(line));
}

Result<void> UnsavedLines::write(const std::string& session_id, const InsertSegment& insert) {
  while (!m_lines.empty()) {
    const Line& line = m_lines.front();
    auto row = insert(session_id, line.speaker, line.text, line.start_ms, line.end_ms);
    if (!row) return row.error();
    m_lines.pop_front();
  }
  return {};
}

}  // namespace dravik
