#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

inline constexpr std::string_view kSitePrefix = "https://dravik.app/";
inline constexpr std::string_view kSupportMailto = "mailto:support@dravik.app";

// Each starts xdg-open with the address or folder as its own argument and does not wait; the
// child is reaped in the background. Main thread or any other; none blocks for long. A program
// missing from PATH fails with "program not found", any other failure to start with the
// operating system's message.

// Only the support mail link and addresses under the site. "Refusing to open an unexpected
// address." for anything else, or the start failure.
Result<void> open_link(std::string_view url);

// "https://…" or "http://127.0.0.1" followed by ":", "/" or nothing. Failures: "Refusing to
// open an unexpected address." or "Could not open the browser: …".
Result<void> open_in_browser(std::string_view address);

// The log folder, created again when it was removed. "Log folder not set up" before set-up.
Result<void> open_logs_folder();

// "microphone" and "screen" open the desktop's sound settings, where the microphone is chosen
// (Linux has no per-app microphone privacy page). "Unknown settings pane" for other panes.
Result<void> open_privacy_settings(std::string_view pane);

}  // namespace dravik
