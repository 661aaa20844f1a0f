#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Removes Unicode white space (the White_Space property) at the start; invalid bytes stop it.
std::string_view trim_unicode_start(std::string_view text);

// Whether `bytes` is valid UTF-8 (ASCII runs checked eight bytes at a time).
bool utf8_valid(std::string_view bytes);

// `bytes` as valid UTF-8, each maximal invalid subsequence replaced with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace dravik
