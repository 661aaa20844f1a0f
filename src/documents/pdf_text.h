#pragma once

#include <string>

#include "core/result.h"

namespace dravik {

// The text of every page in reading order, pages separated by a line feed. Errors (without the
// caller's prefix): "IO error: ...", "PDF error: ..." (not a PDF, damaged, password needed).
// Safe from several threads at once: poppler's process-wide error hook is installed once and
// keeps each thread's last message apart.
Result<std::string> pdf_text(const std::string& path);

}  // namespace dravik
