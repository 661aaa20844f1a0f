#pragma once

#include <webkit2/webkit2.h>

namespace dravik {

// Release builds: the page's context menu keeps only its editing items (cut, copy, paste, select
// all and the spelling items). Reload, Back, Forward and Stop would load the page again and lose
// the open view and any answer being streamed. A menu left with nothing is not shown.
// Main thread; the view must be a new one without other context-menu handlers.
void limit_context_menu_to_editing(WebKitWebView* view);

}  // namespace dravik
