#include "core/text.h"

#include <cstdint>
#include <optional>

namespace dravik {
namespace {

// Decodes the scalar value at `at`; nothing for invalid UTF-8. `length` gets its byte count.
std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char b = byte(at + i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
  }
  return value;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); i += length) {
    if (!decode(text, i, length)) return false;
  }
  return true;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t start = 0;
  std::size_t length = 0;
  while (start < text.size()) {
    auto c = decode(text, start, length);
    if (!c || !is_white_space(*c)) break;
    start += length;
  }
  std::size_t end = start;
  std::size_t content_end = start;
  while (end < text.size()) {
    auto c = decode(text, end, length);
    if (!c) length = 1;
    end += length;
    if (!c || !is_white_space(*c)) content_end = end;
  }
  return text.substr(start, content_end - start);
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  std::size_t length = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    if (!decode(text, at, length)) length = 1;
    at += length;
  }
  return text.substr(0, at);
}

}  // namespace dravik
