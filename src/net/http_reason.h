#pragma once

#include <string_view>

namespace dravik {

// The standard reason phrase of an HTTP status, or "<unknown status code>".
std::string_view http_reason_phrase(long status);

}  // namespace dravik
