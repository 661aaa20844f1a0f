#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace dravik {

// Cuts a server-sent-event body, arriving in arbitrary chunks, into complete events and gives the
// JSON value of each event's data. Only the unfinished tail is kept between chunks; nothing is
// decoded before an event is complete, so a character split across chunks is whole again.
// One parser per response; not shared between threads.
class SseParser {
 public:
  // The values of the events this chunk completes, in stream order. Events whose data is not
  // JSON (no data lines, "[DONE]", other text) are dropped.
  std::vector<Json> push(std::string_view chunk);

  // The same events as their joined data text, before JSON parsing; events without data and
  // the end marker "[DONE]" are left out. Use one of push() and push_data() per parser.
  std::vector<std::string> push_data(std::string_view chunk);

  // Bytes waiting for the rest of their event.
  std::string_view pending() const { return std::string_view(m_buffer).substr(m_start); }

 private:
  std::string m_buffer;
  std::size_t m_start = 0;    // first byte not yet consumed
  std::size_t m_scanned = 0;  // separators cannot begin before this offset
};

inline std::vector<Json> split_sse_events(SseParser& parser, std::string_view chunk) {
  return parser.push(chunk);
}

// The joined data of one event's text (lines at "\n", a "\r" before it dropped).
std::string sse_event_data(std::string_view event_text);

}  // namespace dravik
