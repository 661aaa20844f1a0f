/*
 * Checks, decodes, repairs, trims and cuts UTF-8 text. The scanning functions step through the
 * bytes with decode_utf8_at, which relies on read_lead for the rules of each lead byte, and each
 * chooses its own answer to invalid bytes: reject, replace or count as content. The trimming and
 * cutting functions return views into their argument, so the caller must keep those bytes alive.
 */
#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace dravik {
namespace {

// The lead byte's sequence length and the allowed range of the first continuation byte, which
// rules out overlong forms, surrogates and values past U+10FFFF; length 0 for an invalid lead.
struct Lead {
  std::size_t length;
  // The payload bits of the lead byte, to which each continuation byte adds six more.
  char32_t bits;
  int low;
  int high;
};

Lead read_lead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, char32_t(lead & 0x1F), 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF)
    return {3, char32_t(lead & 0x0F), lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF};
  if (lead >= 0xF0 && lead <= 0xF4)
    return {4, char32_t(lead & 0x07), lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF};
  // ASCII bytes end up here as well, so decode_utf8_at handles them before asking.
  return {0, 0, 0, 0};
}

bool ascii_word_at(std::string_view text, std::size_t at) {
  // With fewer than eight bytes left the answer is false, and the caller finishes the tail one
  // character at a time.
  if (at + 8 > text.size()) return false;
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, 8);
  // Tests the top bit of all eight bytes at once. The mask is the same in each byte, so the
  // machine's byte order does not matter.
  return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

// The position must lie inside the text. On failure length is left unchanged, so callers must set
// their own step.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t at,
                                       std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(at) < 0x80) {
    length = 1;
    return byte(at);
  }
  const Lead lead = read_lead(byte(at));
  // Refusing a sequence cut off by the end of the text keeps the loop below within bounds.
  if (lead.length == 0 || at + lead.length > text.size()) return std::nullopt;
  char32_t value = lead.bits;
  for (std::size_t i = 1; i < lead.length; ++i) {
    unsigned char b = byte(at + i);
    if (b < (i == 1 ? lead.low : 0x80) || b > (i == 1 ? lead.high : 0xBF)) return std::nullopt;
    // For E2 82 AC the value goes from 2 to 0x82 and then to 0x20AC, the euro sign.
    value = (value << 6) | (b & 0x3F);
  }
  length = lead.length;
  return value;
}

// Measures the broken sequence at a position where decoding failed. It stops before the first byte
// that does not fit, so E2 82 followed by "A" gives 2 and the "A" survives. The result is at least
// 1, which keeps utf8_lossy moving.
std::size_t invalid_utf8_span(std::string_view text, std::size_t at) {
  const Lead lead = read_lead(static_cast<unsigned char>(text[at]));
  if (lead.length == 0) return 1;
  std::size_t k = 1;
  while (k < lead.length && at + k < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[at + k]);
    if (b < (k == 1 ? lead.low : 0x80) || b > (k == 1 ? lead.high : 0xBF)) break;
    ++k;
  }
  return k;
}

// The code point is not checked, so callers must pass a valid one. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Streams and stored texts are mostly ASCII, so both scans skip eight plain bytes at a time.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < text.size()) {
    if (ascii_word_at(text, i)) {
      // Eight ASCII bytes are eight whole characters, so the position stays on a character
      // boundary.
      i += 8;
      continue;
    }
    if (!decode_utf8_at(text, i, length)) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < bytes.size()) {
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes, i, run - i);
    i = run;
    if (i >= bytes.size()) break;
    if (decode_utf8_at(bytes, i, length)) {
      out.append(bytes, i, length);
      i += length;
    } else {
      // The UTF-8 form of U+FFFD, written once for each broken sequence. One bad byte can grow to
      // three, so the output may exceed the reserved size.
      out += "\xEF\xBF\xBD";
      i += invalid_utf8_span(bytes, i);
    }
  }
  return out;
}

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t start = 0;
  std::size_t length = 0;
  while (start < text.size()) {
    auto c = decode_utf8_at(text, start, length);
    // An invalid byte counts as content and ends the trimming.
    if (!c || !is_unicode_white_space(*c)) break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trim_unicode(std::string_view text) {
  text = trim_unicode_start(text);
  std::size_t end = 0;
  std::size_t content_end = 0;
  std::size_t length = 0;
  while (end < text.size()) {
    auto c = decode_utf8_at(text, end, length);
    if (!c) length = 1;
    end += length;
    // Moves only past content, so trailing white space is left out while inner spaces stay: "a b"
    // followed by two spaces ends at 3. Text that is all white space gives an empty view.
    if (!c || !is_unicode_white_space(*c)) content_end = end;
  }
  return text.substr(0, content_end);
}

// Counts code points, not bytes, and does not split a valid sequence; an invalid byte counts as
// one character. Shorter text comes back whole.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  std::size_t length = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    if (!decode_utf8_at(text, at, length)) length = 1;
    at += length;
  }
  return text.substr(0, at);
}

}  // namespace dravik
