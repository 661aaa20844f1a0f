/*
 * Checks UTF-8 by decoding each character, and trims Unicode white space by comparing encoded
 * bytes. Trimming works on views and copies nothing.
 */
#include "documents/utf8.h"

#include <cstdint>

namespace dravik {

bool is_valid_utf8(std::string_view text) {
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t min, code;
    if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // Comparing against the bytes left keeps the continuation loop inside the text when the last
    // character is cut short.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. Lead bytes F5 to F7 pass
    // the mask above but exceed 0x10FFFF.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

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

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = unicode_space_length(text)) text.remove_prefix(n);
  // Scan backwards from each possible start of a character.
  for (;;) {
    bool trimmed = false;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      std::string_view tail = text.substr(text.size() - back);
      // The match must cover the whole tail. For text ending in C2 A0, one byte back matches
      // nothing and two bytes back match with length 2.
      if (unicode_space_length(tail) == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) return text;
  }
}

}  // namespace dravik
