#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"

namespace dravik {

class Shell;
struct AppState;
class ResourceMonitor;

// What the set-up step starts of other subsystems; an empty member is skipped.
struct SetupServices {
  std::function<std::shared_ptr<ResourceMonitor>()> start_resource_monitor;
  // Starts the call detector's thread; an error stops the program.
  std::function<Result<void>(Shell&, AppState&)> start_meeting_detector;
  // Ends a running capture and waits for it (tray items "stop" and "quit").
  std::function<void(Shell&, AppState&)> stop_capture;
  std::function<Result<void>(std::string_view url)> open_in_browser;
};

// Turns the bare shell into the running host: data folder, settings, log, store, HTTP client,
// AppState (registered with the shell), tray, window settings, background threads and global
// shortcuts. Main thread, once. An error up to the tray (or a thread that cannot start) ends
// the program; later failures are logged. `shell` must outlive the process's threads.
Result<void> setup_app(Shell& shell, const SetupServices& services);

}  // namespace dravik
