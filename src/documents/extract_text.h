#pragma once

#include <string>

#include "core/result.h"

namespace dravik {

// The normalised text of a DOCX, PDF, plain-text or Markdown file, chosen by the extension
// alone (any case). Error texts are the user-facing sentences; nothing is kept or logged.
// Blocking; any thread.
Result<std::string> extract_text(const std::string& path);

// The final component of a path (trailing slashes ignored); empty for "/", "." and "..".
std::string final_path_component(const std::string& path);

// The final path component's extension after its last dot, lower-cased; empty when there is
// none (no dot, or only a leading one).
std::string file_extension(const std::string& path);

}  // namespace dravik
