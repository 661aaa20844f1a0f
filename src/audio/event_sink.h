#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dravik {

// Sends one event with a JSON payload to every window. Must not block and never fails to the
// caller (a failed emit is dropped); called from capture, pipeline and worker threads.
using EmitEvent = std::function<void(std::string_view name, const std::string& payload_json)>;

}  // namespace dravik
