#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.h"

namespace dravik {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now so that a late write error is seen.
  int close() {
    int result = ::close(m_fd);
    // Cleared even when close fails, so the destructor can't close a number that may since belong
    // to another file.
    m_fd = -1;
    return result;
  }

 private:
  int m_fd;
};

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error(os_error_text(errno));
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  return contents;
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents,
                                   const std::function<std::string(int)>& describe) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return Error(describe(errno));
  auto fail = [&](int error_number) -> Result<void> {
    ::unlink(temp.c_str());
    return Error(describe(error_number));
  };
  // mkostemp creates the file 0600, which suits files that only this user's program reads.
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

Result<void> check_folder_writable(const std::filesystem::path& folder,
                                   const std::function<std::string(int)>& describe) {
  std::string probe = (folder / ".write-check.XXXXXX").string();
  FileDescriptor fd(::mkostemp(probe.data(), O_CLOEXEC));
  if (fd.get() < 0) return Error(describe(errno));
  int failed = 0;
  constexpr std::string_view kProbe = "ok";
  for (;;) {
    ssize_t n = ::write(fd.get(), kProbe.data(), kProbe.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = errno;
    break;
  }
  if (fd.close() != 0 && failed == 0) failed = errno;
  ::unlink(probe.c_str());
  if (failed != 0) return Error(describe(failed));
  return {};
}

}  // namespace dravik
