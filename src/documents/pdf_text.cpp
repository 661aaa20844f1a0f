#include "documents/pdf_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "core/os_error.h"

namespace dravik {
namespace {

// Poppler reports parse errors through one process-wide hook, called on the parsing thread;
// without it they go to standard error.
thread_local std::string t_last_poppler_error;

void keep_poppler_error(const std::string& message, void*) noexcept {
  try {
    t_last_poppler_error = message;
  } catch (...) {
  }
}

void install_error_hook() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(keep_poppler_error, nullptr); });
}

Error pdf_error(const std::string& fallback) {
  std::string detail = t_last_poppler_error.empty() ? fallback : t_last_poppler_error;
  return Error("PDF error: " + detail);
}

// Poppler's process-wide parser state is not safe for two documents at once (two extractions
// side by side crashed now and then), so one PDF is read at a time.
std::mutex g_poppler_mutex;

}  // namespace

Result<std::string> pdf_text(const std::string& path) {
  std::lock_guard poppler_lock(g_poppler_mutex);
  install_error_hook();
  t_last_poppler_error.clear();
  {
    // Poppler gives no reason when a file cannot be opened; ask the system first.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error("IO error: " + os_error_text(errno));
    ::close(fd);
  }
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  if (!document) return pdf_error("the file is not a readable PDF document");
  if (document->is_locked()) return Error("PDF error: the document is protected by a password");
  std::string text;
  int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) return pdf_error("page " + std::to_string(index + 1) + " could not be read");
    poppler::byte_array bytes =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    if (index > 0) text.push_back('\n');
    text.append(bytes.data(), bytes.size());
  }
  return text;
}

}  // namespace dravik
