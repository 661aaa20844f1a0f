/*
 * Sends each message to standard error and, when enabled and given a folder, also to a rotated log
 * file that tail reads back. The free functions at the end forward to one process-wide DiagLog.
 * The folder and the file work have separate mutexes: log copies the folder out first, then
 * append_to_file holds m_file_mutex from creating the folder to closing the file. File errors go
 * only to standard error, so callers get no sign of them.
 */
#include "core/diag_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/file_io.h"
#include "core/os_error.h"
#include "core/text.h"

namespace dravik {
namespace {

constexpr const char* kLogName = "dravik.log";
constexpr const char* kPreviousLogName = "dravik.log.1";

void write_stderr(std::string_view text) {
  // The line is built whole so that it goes out in one fwrite call, not in pieces that other
  // threads could split.
  std::string line = "[dravik] ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string local_time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buffer, length);
}

DiagLog& process_log() {
  static DiagLog* log = new DiagLog();  // never destroyed: threads may log during exit
  return *log;
}

}  // namespace

void DiagLog::log(std::string_view message) {
  write_stderr(message);
  if (!m_enabled.load()) return;
  auto folder = dir();
  if (!folder) return;
  append_to_file(*folder, message);
}

void DiagLog::append_to_file(const std::filesystem::path& dir, std::string_view message) {
  std::lock_guard lock(m_file_mutex);
  auto fail = [](int error_number) {
    write_stderr("could not write diagnostic log: " + os_error_text(error_number));
  };
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail(error.value());

  const std::filesystem::path file = dir / kLogName;
  struct stat info {};
  // Rotation comes before the append, so a file one byte under the limit still takes a whole
  // message and moves aside next time. The rename replaces the previous dravik.log.1, which leaves
  // at most two files.
  if (::stat(file.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= kLogRotateBytes) {
    if (::rename(file.c_str(), (dir / kPreviousLogName).c_str()) != 0) return fail(errno);
  }

  std::string line = local_time_stamp();
  line += ' ';
  // One message must stay one line, because tail splits the file at line feeds.
  for (char c : message) line += c == '\n' ? ' ' : c;
  line += '\n';

  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write error is kept first.
      int saved = errno;
      ::close(fd);
      return fail(saved);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(errno);
}

void DiagLog::set_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(m_dir_mutex);
  if (!m_dir) m_dir = dir;
}

std::optional<std::filesystem::path> DiagLog::dir() const {
  std::lock_guard lock(m_dir_mutex);
  return m_dir;
}

std::vector<std::string> DiagLog::tail(std::size_t count) const {
  std::vector<std::string> lines;
  auto folder = dir();
  if (!folder || count == 0) return lines;
  auto text = read_file(*folder / kLogName);
  if (!text.ok() || !is_valid_utf8(text.value())) return lines;
  std::string_view rest = text.value();
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without a line feed is still returned.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // With 10 lines and a count of 3, the first 7 are erased, leaving the newest in file order.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

void diag_log(std::string_view message) { process_log().log(message); }
void set_log_dir(const std::filesystem::path& dir) { process_log().set_dir(dir); }
void set_log_enabled(bool enabled) { process_log().set_enabled(enabled); }
std::optional<std::filesystem::path> log_dir() { return process_log().dir(); }
std::vector<std::string> diag_tail(std::size_t count) { return process_log().tail(count); }

}  // namespace dravik
