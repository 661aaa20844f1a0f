#include "documents/text_normalize.h"

#include "documents/utf8.h"

namespace dravik {
namespace {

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
  std::string_view trimmed = trim_unicode_space(out);
  if (trimmed.size() < kMinExtractedTextBytes) {
    return Error("No readable text found. Scanned or image-only files are not supported.");
  }
  return std::string(trimmed);
}

}  // namespace dravik
