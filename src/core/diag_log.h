#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Writes one message to standard error as "[dravik] " + message and, while logging is on and a
// folder is set, appends "YYYY-MM-DD HH:MM:SS message" (local time, line feeds as spaces) to
// "dravik.log" in that folder. Safe from any thread, also before set-up; never fails.
void diag_log(std::string_view message);

// The process-wide log folder (set once; later calls keep the first folder) and on/off switch.
void set_log_dir(const std::filesystem::path& dir);
void set_log_enabled(bool enabled);
std::optional<std::filesystem::path> log_dir();

// The newest `count` lines of "dravik.log", oldest first; empty before set-up or when the file
// is missing, unreadable or not UTF-8. Takes no lock.
std::vector<std::string> diag_tail(std::size_t count);

inline constexpr std::uintmax_t kLogRotateBytes = 1'048'576;

// One log with its own folder, switch and lock; the functions above use a process-wide one.
// Tests make their own.
class DiagLog {
 public:
  void log(std::string_view message);
  void set_dir(const std::filesystem::path& dir);
  void set_enabled(bool enabled) { m_enabled.store(enabled); }
  std::optional<std::filesystem::path> dir() const;
  std::vector<std::string> tail(std::size_t count) const;

 private:
  void append_to_file(const std::filesystem::path& dir, std::string_view message);

  std::atomic<bool> m_enabled{false};
  mutable std::mutex m_dir_mutex;
  std::optional<std::filesystem::path> m_dir;
  std::mutex m_file_mutex;  // covers folder creation, rotation and append of one message
};

}  // namespace dravik
