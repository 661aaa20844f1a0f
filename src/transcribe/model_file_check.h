#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace dravik {

// Walks a whisper.cpp model file's structure (header ranges, filters, vocabulary, every tensor
// record within the file, the tensor count the header implies) without reading the weights.
// whisper.cpp aborts the process on some damaged files and accepts others that later crash the
// first decode, so a file must pass this before it is handed over. The error says what is wrong,
// for the diagnostic log.
Result<void> check_model_file(const std::filesystem::path& path);

}  // namespace dravik
