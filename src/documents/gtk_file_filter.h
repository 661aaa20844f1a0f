#pragma once

#include <gtk/gtk.h>

#include "documents/file_dialogs.h"

namespace dravik {

// A floating GTK filter that accepts the extensions in any letter case. Main thread.
GtkFileFilter* make_gtk_file_filter(const FileFilter& filter);

}  // namespace dravik
