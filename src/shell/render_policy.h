#pragma once

#include <webkit2/webkit2.h>

namespace dravik {

// Sets how a window's web view draws its page. The one place that chooses WebKit's rendering
// settings for every window; call on fresh settings before the view is built. Main thread.
void apply_render_policy(WebKitSettings* settings);

}  // namespace dravik
