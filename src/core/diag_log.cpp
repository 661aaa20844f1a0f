#include "core/diag_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace dravik {
namespace {
std::mutex g_log_mutex;
}  // namespace

// FIXME: the file half of the log (rotation, time stamps) is not written yet.
void diag_log(std::string_view message) {
  std::lock_guard lock(g_log_mutex);
  std::fprintf(stderr, "[dravik] %.*s\n", static_cast<int>(message.size()), message.data());
}

void set_log_dir(const std::filesystem::path&) {}
void set_log_enabled(bool) {}

}  // namespace dravik
