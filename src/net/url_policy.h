#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

// Whether an address may carry an API key: https to any host, plain http only to this computer
// (127.0.0.0/8, ::1, localhost). Addresses that do not parse pass here; the client refuses them.
Result<void> check_key_address(std::string_view url);

}  // namespace dravik
