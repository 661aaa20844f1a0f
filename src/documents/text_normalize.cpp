#include "documents/text_normalize.h"

#include "core/text.h"

namespace dravik {
namespace {

// The length of the Unicode White_Space character at the start of `text`, or 0; bytes that are
// not valid UTF-8 count as non-space.
std::size_t unicode_space_length(std::string_view text) {
  if (text.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (text.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  if (c == 0xE2 && b(1) == 0x80) {
    unsigned char d = b(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  return 0;
}


// Appends the line's non-space pieces joined by single spaces; false when there were none.
bool append_folded_line(std::string& out, std::string_view line) {
  bool any = false;
  while (!line.empty()) {
    while (std::size_t n = unicode_space_length(line)) line.remove_prefix(n);
    if (line.empty()) break;
    std::size_t end = 0;
    while (end < line.size() && unicode_space_length(line.substr(end)) == 0) ++end;
    if (any) out.push_back(' ');
    out.append(line.substr(0, end));
    any = true;
    line.remove_prefix(end);
  }
  return any;
}

}  // namespace

Result<std::string> normalize_extracted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int empty_run = 0;
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (append_folded_line(out, line)) {
      out.push_back('\n');
      empty_run = 0;
    } else if (++empty_run == 1) {
      out.push_back('\n');
    }
  }
  std::string_view trimmed = trim_unicode(out);
  if (trimmed.size() < kMinExtractedTextBytes) {
    return Error("No readable text found. Scanned or image-only files are not supported.");
  }
  return std::string(trimmed);
}

}  // namespace dravik
