#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The largest plain-text or Markdown file read whole.
inline constexpr std::uint64_t kMaxTextFileBytes = 64ull << 20;

// Reads the whole file and checks it is UTF-8 (a byte-order mark stays). Errors: the operating
// system's text, "stream did not contain valid UTF-8", or "The file is larger than 64 MiB."
// Never holds more than the limit in memory.
Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);

}  // namespace dravik
