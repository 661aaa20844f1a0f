#pragma once

#include <string>

namespace dravik {

// The one place that turns an errno value into a sentence: the system's description followed
// by " (os error N)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace dravik
