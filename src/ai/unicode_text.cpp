/*
 * Walks UTF-8 text to strip leading white space, check validity and repair bad bytes. All three
 * rest on one strict decoder that reports a bad sequence as length 0: trimming stops there, the
 * check fails, and the repair writes U+FFFD and skips the bad bytes. Nothing is kept between
 * calls.
 */
#include "ai/unicode_text.h"

#include <cstdint>
#include <cstring>

namespace dravik {
namespace {

// These are the code points with the Unicode White_Space property; the zero-width space U+200B is
// not among them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the valid UTF-8 sequence at `i` (0 when invalid) and its code point.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  // The index must lie inside the text. The cast keeps bytes from 0x80 up from comparing as
  // negative where char is signed.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return out = c, 1;
  std::size_t n;
  char32_t cp;
  // Bounds for the second byte, narrowed below for four lead bytes: E0 and F0 to exclude overlong
  // forms, ED to exclude surrogates, F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    // A sequence cut off by the end of the text is invalid.
    if (i + k >= s.size()) return 0;
    unsigned char t = b(i + k);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (t & 0x3F);
  }
  out = cp;
  return n;
}

// Bytes of the maximal invalid prefix at `i` that one U+FFFD replaces (at least 1).
std::size_t invalid_span(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else
    return 1;
  // The lead byte always counts, which guarantees progress in utf8_lossy. E2 82 41 gives 2 and
  // leaves 41 to be copied; ED A0 gives 1.
  std::size_t k = 1;
  while (k < n && i + k < s.size()) {
    unsigned char t = b(i + k);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
    ++k;
  }
  return k;
}

}  // namespace

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim_unicode_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    std::size_t n = decode_at(text, i, cp);
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  return text.substr(i);
}

bool utf8_valid(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      // Copying avoids an unaligned read. The mask tests the top bit of all eight bytes at once,
      // so byte order does not matter.
      std::memcpy(&word, bytes.data() + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    char32_t cp;
    std::size_t n = decode_at(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain ASCII runs are the common case in streams; copy them without decoding.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes, i, run - i);
    i = run;
    if (i >= bytes.size()) break;
    char32_t cp;
    if (std::size_t n = decode_at(bytes, i, cp)) {
      out.append(bytes, i, n);
      i += n;
    } else {
      // The replacement takes three bytes, so the output can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
      i += invalid_span(bytes, i);
    }
  }
  return out;
}

}  // namespace dravik
