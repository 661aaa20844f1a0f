#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "core/settings.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik::testing {

// A recording shell with "main" and AppState on a fresh data folder.
struct DesktopFixture : ::testing::Test {
  TempDir dir;
  RecordingShell shell;
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(dir.path(), nullptr, nullptr, default_settings(), nullptr);

  DesktopFixture() {
    shell.add_window("main");
    shell.manage<AppState>(state);
  }

  void set(const std::function<void(Settings&)>& change) { state->settings.with(change); }

  // Waits for work a handler left on a thread of its own.
  static bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

// Captures what diag_log echoes to standard error while it lives.
class LogCapture {
 public:
  LogCapture() { ::testing::internal::CaptureStderr(); }
  std::string text() {
    if (!m_done) {
      m_text = ::testing::internal::GetCapturedStderr();
      m_done = true;
    }
    return m_text;
  }
  ~LogCapture() { text(); }

 private:
  bool m_done = false;
  std::string m_text;
};

}  // namespace dravik::testing
