#include "transcribe/transcript_text.h"

#include "core/text.h"

namespace dravik {

namespace {

// Decodes UTF-8, replacing each maximal invalid subsequence with U+FFFD.
void decode_lossy(std::string_view bytes, std::u32string& out) {
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < bytes.size()) {
    if (auto c = decode_utf8_at(bytes, i, length)) {
      out.push_back(*c);
      i += length;
    } else {
      out.push_back(U'\uFFFD');
      i += invalid_utf8_span(bytes, i);
    }
  }
}

}  // namespace

std::string clean_transcript_text(const std::vector<std::string>& pieces) {
  std::u32string text;
  for (const auto& piece : pieces) decode_lossy(piece, text);

  std::string out;
  unsigned depth = 0;
  bool gap = false;  // white space seen since the last copied character
  for (char32_t c : text) {
    if (c == U'(' || c == U'[') {
      ++depth;
    } else if (c == U')' || c == U']') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (is_unicode_white_space(c)) {
        gap = true;
      } else {
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        append_utf8(out, c);
      }
    }
  }
  return out;
}

}  // namespace dravik
