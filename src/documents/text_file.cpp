/*
 * Reads a file completely into one string, with a size limit, and accepts it only if it is valid
 * UTF-8. The reported size is just a first guess for the buffer; the read loop finds the real end.
 */
#include "documents/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>

#include "core/os_error.h"
#include "core/text.h"

namespace dravik {
namespace {

// Closes the descriptor on every return path; copying is disabled because two owners would close
// it twice.
struct ScopedFd {
  explicit ScopedFd(int value) : fd(value) {}
  ~ScopedFd() { ::close(fd); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int fd;
};

}  // namespace

Result<std::string> read_text_file(const std::string& path, std::uint64_t max_bytes) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return Error(os_error_text(errno));
  ScopedFd owner(raw);
  struct stat info {};
  if (fstat(raw, &info) != 0) return Error(os_error_text(errno));
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) return Error(os_error_text(EISDIR));
  const std::string too_large = "The file is larger than " + std::to_string(max_bytes >> 20) + " MiB.";
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return Error(too_large);

  // The size may be 0 or stale (pipes, growing files): read until the end, within the limit.
  std::string text;
  // The spare byte lets a 100-byte file finish without growing: one read returns 100, the next
  // returns 0.
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used > max_bytes) return Error(too_large);
      // Growth stops one byte past the limit, enough to tell an oversized file from one exactly at
      // the limit.
      text.resize(std::min<std::size_t>(std::max<std::size_t>(used * 2, 4096), max_bytes + 1));
    }
    ssize_t got = ::read(raw, text.data() + used, text.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > max_bytes) return Error(too_large);
  text.resize(used);
  if (!is_valid_utf8(text)) return Error(std::string(kInvalidUtf8Text));
  return text;
}

}  // namespace dravik
