#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Standard alphabet, padded with '=', no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace dravik
