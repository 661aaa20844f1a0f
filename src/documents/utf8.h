#pragma once

#include <cstddef>
#include <string_view>

namespace dravik {

inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The length of the Unicode White_Space character at the start of `text`, or 0. Bytes that are
// not valid UTF-8 count as non-space.
std::size_t unicode_space_length(std::string_view text);

// `text` without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace dravik
