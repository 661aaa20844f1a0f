/*
 * Filters a page's context menu each time WebKit is about to open it. The signal handler calls
 * keep_editing_items, which first removes the items without an editing action and then the
 * separators that no longer divide two groups. Its return value tells WebKit whether the menu
 * counts as handled.
 */
#include "shell/context_menu.h"

#include <vector>

namespace dravik {
namespace {

bool is_editing(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return true;
    default:
      return false;
  }
}

// Copies the pointers out first, because removing an item while walking the menu's own list would
// pull away the link being followed.
std::vector<WebKitContextMenuItem*> items_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next)
    items.push_back(static_cast<WebKitContextMenuItem*>(link->data));
  return items;
}

gboolean keep_editing_items(WebKitContextMenu* menu) {
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!webkit_context_menu_item_is_separator(item) &&
        !is_editing(webkit_context_menu_item_get_stock_action(item)))
      webkit_context_menu_remove(menu, item);
  }
  // Separators only between two groups that are left.
  bool after_item = false;
  WebKitContextMenuItem* pending = nullptr;
  // From separator, Copy, separator, separator, Paste, separator the loop removes the first and
  // the fourth; the last is still pending afterwards and goes too.
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!webkit_context_menu_item_is_separator(item)) {
      after_item = true;
      pending = nullptr;
    } else if (!after_item || pending) {
      webkit_context_menu_remove(menu, item);
    } else {
      pending = item;
    }
  }
  if (pending) webkit_context_menu_remove(menu, pending);
  return webkit_context_menu_get_n_items(menu) == 0;  // true: handled, nothing shown
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  // An exception must not unwind through the C code that emits the signal.
  try {
    return keep_editing_items(menu);
  } catch (...) {
    return TRUE;  // no menu rather than an unfiltered one
  }
}

}  // namespace

void limit_context_menu_to_editing(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace dravik
