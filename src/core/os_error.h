#pragma once

#include <string>

namespace dravik {

// The one place that turns an errno value into a sentence: the system's description followed
// by " (os error N)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Why a file could not be written, in plain words for the end of a sentence ("the disk is
// full"); the system's description for a cause without words of our own.
std::string os_error_reason(int error_number);

}  // namespace dravik
