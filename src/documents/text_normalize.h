#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

inline constexpr std::size_t kMinExtractedTextBytes = 40;

// Folds every line's white space runs into single spaces, keeps at most one empty line in a
// row and trims the whole text. Fails with "No readable text found. Scanned or image-only
// files are not supported." when fewer than 40 bytes remain.
Result<std::string> normalize_extracted_text(std::string_view text);

}  // namespace dravik
