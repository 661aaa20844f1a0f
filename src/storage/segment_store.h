#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/statement.h"
#include "storage/store.h"

namespace dravik {

// One stored transcript line. start_ms and end_ms count from the start of its source's stream.
struct Segment {
  std::int64_t id = 0;
  std::string session_id;
  std::string speaker;  // "You" (microphone) or "Others" (system audio)
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool bookmarked = false;
};

// Stores a new, unbookmarked line and returns its row id, read inside the same lock hold so no
// other insert can come between. Ids only grow, also across deletions and wipes.
Result<std::int64_t> insert_segment(Store& store, std::string_view session_id,
                                    std::string_view speaker, std::string_view text,
                                    std::int64_t start_ms, std::int64_t end_ms);

// The lines of one session by start_ms, then id.
Result<std::vector<Segment>> list_segments(Store& store, std::string_view session_id);

// At most 200 lines of any session containing `query` (literal wildcards, ASCII case folded),
// the highest ids first.
Result<std::vector<Segment>> search_segments(Store& store, std::string_view query);

// As search_segments, with letters compared in their Unicode lower case ("äpfel" finds "Äpfel")
// and no limit on the query's length.
Result<std::vector<Segment>> search_segments_folded(Store& store, std::string_view query);

// Neither fails for an id or session without rows.
Result<void> set_bookmark(Store& store, std::int64_t id, bool on);
Result<void> delete_session_segments(Store& store, std::string_view session_id);

// Reads id, session_id, speaker, text, start_ms, end_ms, bookmarked (columns 0 to 6).
Result<Segment> segment_from_row(const Statement& row);

}  // namespace dravik
