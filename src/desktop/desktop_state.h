#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/guarded.h"
#include "core/settings.h"

namespace dravik {

class CaptureSession;  // transcribe: the running capture; only its presence is read here

// What the window operations, the tray menu and the shortcut handler read and change: the part
// of the process-wide state that lives below the application, which builds it as the base of its
// own state. Each guarded member has its own lock; hold one at a time, for one short step.
struct DesktopState {
  DesktopState(std::filesystem::path data_dir_in, Settings settings_in)
      : data_dir(std::move(data_dir_in)), settings(std::move(settings_in)) {}
  DesktopState(const DesktopState&) = delete;
  DesktopState& operator=(const DesktopState&) = delete;

  const std::filesystem::path data_dir;
  Guarded<Settings> settings;                        // always normalised; replaced whole
  Guarded<std::shared_ptr<CaptureSession>> capture;  // non-empty exactly while a capture runs
  std::atomic<bool> click_through{false};
  std::atomic<bool> geometry_dirty{false};  // a window moved or resized since the last save
  // Whether a tray host shows the tray icon; taken as there until the session bus says otherwise.
  std::atomic<bool> tray_host{true};
  std::atomic<bool> tray_host_answered{false};
  // Per shortcut setting ("shortcut", "click_through_shortcut"), why its text is not held by this
  // program: set when a start-up registration fails, cleared when a new text is held.
  Guarded<std::map<std::string, std::string>> shortcut_problems;
};

}  // namespace dravik
