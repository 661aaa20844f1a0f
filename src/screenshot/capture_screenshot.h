#pragma once

#include <string>

#include "core/result.h"
#include "screenshot/screen_source.h"

namespace dravik {

// The primary display (else the first listed) scaled to at most 1568 pixels a side, as Base64
// of a quality-82 baseline JPEG. Errors: "Could not list displays: ...", "No display found.",
// "Could not take the screenshot: ...", "Screenshot data was incomplete.", "Could not encode
// screenshot: ...". Blocking; writes and logs nothing.
Result<std::string> capture_screenshot(ScreenSource& source);

// The same from the X server named by DISPLAY; a failed connection counts as a failed list.
Result<std::string> capture_screenshot();

}  // namespace dravik
