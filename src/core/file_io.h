#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/os_error.h"
#include "core/result.h"

namespace dravik {

// The whole file as bytes. Error: the operating system's message (os_error_text).
Result<std::string> read_file(const std::filesystem::path& path);

// Writes `contents` to a new temporary file in the same folder, flushes it to disk and renames
// it over `path`, so readers see the old or the new file whole, never a part. The temporary
// file is removed on failure. Error: `describe` of the failed step's errno, by default the
// operating system's message.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents,
                                   const std::function<std::string(int)>& describe = os_error_text);

// Creates a small file in `folder`, writes to it and removes it again, unflushed: a cheap check
// that the folder takes writes now (a full disk, a read-only file system, no permission).
// Error: `describe` of the failed step's errno.
Result<void> check_folder_writable(const std::filesystem::path& folder,
                                   const std::function<std::string(int)>& describe = os_error_text);

}  // namespace dravik
