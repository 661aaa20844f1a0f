#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// The scalar value of the UTF-8 sequence at `at` (which must be inside `text`), its byte count
// in `length`; nothing when the bytes there are not a valid sequence.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length);

// Bytes of the maximal invalid subsequence at `at`, the span one U+FFFD replaces (at least 1).
std::size_t invalid_utf8_span(std::string_view text, std::size_t at);

void append_utf8(std::string& out, char32_t c);

// Whether `c` has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

bool is_valid_utf8(std::string_view text);

// `bytes` as valid UTF-8, each maximal invalid subsequence replaced with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode white space (the White_Space property) at both ends. Invalid UTF-8 is kept.
std::string_view trim_unicode(std::string_view text);

// Removes Unicode white space at the start only; an invalid byte stops it.
std::string_view trim_unicode_start(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace dravik
