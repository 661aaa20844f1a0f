#include "core/os_error.h"

#include <cerrno>
#include <cstring>

namespace dravik {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_reason(int error_number) {
  switch (error_number) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EROFS:
      return "the folder is on a read-only file system";
    case EACCES:
    case EPERM:
      return "there is no permission to write there";
    case EISDIR:
      return "a folder of that name is in the way";
    case ENOTDIR:
      return "part of its path is a file, not a folder";
    case ENOENT:
      return "its folder does not exist";
    case EIO:
      return "the disk reported an input/output error";
    default:
      return os_error_text(error_number);
  }
}

}  // namespace dravik
