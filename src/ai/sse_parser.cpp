#include "ai/sse_parser.h"

#include <cstdint>
#include <cstring>

#include "core/text.h"

namespace dravik {
namespace {

JsonReadOptions lenient_keys() {
  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  return options;
}

// Offset of the first separator ("\n\n" or "\r\n\r\n") at or after `from`, and its length.
bool find_separator(std::string_view s, std::size_t from, std::size_t& at, std::size_t& length) {
  const char* base = s.data();
  std::size_t i = from;
  while (i < s.size()) {
    const void* hit = std::memchr(base + i, '\n', s.size() - i);
    if (!hit) return false;
    std::size_t nl = static_cast<const char*>(hit) - base;
    if (nl + 1 < s.size() && s[nl + 1] == '\n') {
      at = nl, length = 2;
      return true;
    }
    // "\r\n\r\n": this line feed is the first of the pair.
    if (nl >= 1 && s[nl - 1] == '\r' && nl + 2 < s.size() && s[nl + 1] == '\r' &&
        s[nl + 2] == '\n' && nl - 1 >= from) {
      at = nl - 1, length = 4;
      return true;
    }
    i = nl + 1;
  }
  return false;
}

}  // namespace

std::string sse_event_data(std::string_view text) {
  std::string data;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    bool last = nl == std::string_view::npos;
    std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 5 && line.compare(0, 5, "data:") == 0) {
      std::string_view value = trim_unicode_start(line.substr(5));
      if (!data.empty()) data += '\n';
      data += value;
    }
    if (last) break;
    pos = nl + 1;
  }
  return data;
}

std::vector<Json> SseParser::push(std::string_view chunk) {
  static const JsonReadOptions options = lenient_keys();
  std::vector<Json> values;
  for (const std::string& data : push_data(chunk)) {
    auto parsed = read_json(data, options);
    if (parsed.ok()) values.push_back(parsed.release_value());
  }
  return values;
}

std::vector<std::string> SseParser::push_data(std::string_view chunk) {
  std::vector<std::string> events;
  m_buffer.append(chunk);
  std::string_view all(m_buffer);
  std::size_t at = 0, length = 0;
  // A separator may begin up to three bytes before the new data ("\r\n\r" + "\n").
  std::size_t from = m_scanned > m_start + 3 ? m_scanned - 3 : m_start;
  while (find_separator(all, from, at, length)) {
    std::string_view raw = all.substr(m_start, at - m_start);
    std::string data = is_valid_utf8(raw) ? sse_event_data(raw) : sse_event_data(utf8_lossy(raw));
    m_start = at + length;
    from = m_start;
    if (data.empty() || data == "[DONE]") continue;
    events.push_back(std::move(data));
  }
  m_scanned = m_buffer.size();
  // Drop the consumed front once it outweighs the tail, so long streams stay linear.
  if (m_start > 0 && m_start >= m_buffer.size() / 2) {
    m_buffer.erase(0, m_start);
    m_scanned -= m_start;
    m_start = 0;
  }
  return events;
}

}  // namespace dravik
