#pragma once

#include <string_view>

#include "shell/gtk_shell.h"

namespace dravik {

// The process entry's body: builds the configuration on an 8 MiB thread, the shell with its
// hooks and the dispatcher, runs the loop and ends the process with its status. The only
// argument read is "--automation" (started by a WebDriver). Main thread; never returns.
[[noreturn]] void run(int argc, char** argv);

// Every window's events: moves and resizes mark the positions for saving once AppState is
// registered; a close is refused and the window hidden instead. Main thread.
WindowEventResponse on_window_event(Shell& shell, std::string_view label, WindowEventKind kind);

// Ready: restores the saved frames and hides the assistant. Exit: saves the frames and logs
// "exited". Main thread.
void on_run_event(Shell& shell, RunEventKind kind);

}  // namespace dravik
