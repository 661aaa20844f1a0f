#pragma once

#include <filesystem>
#include <string_view>

namespace dravik {

// Writes one message to standard error as "[dravik] " + message and, while logging is on and a
// folder is set, appends it to "dravik.log" in that folder. Safe from any thread; never fails.
void diag_log(std::string_view message);

// The process-wide log folder and on/off switch (set by start-up and by settings changes).
void set_log_dir(const std::filesystem::path& dir);
void set_log_enabled(bool enabled);

}  // namespace dravik
