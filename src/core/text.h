#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends. Invalid UTF-8 is kept.
std::string_view trim_unicode(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace dravik
