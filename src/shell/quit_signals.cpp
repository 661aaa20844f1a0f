#include "shell/quit_signals.h"

#include <glib-unix.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "core/diag_log.h"
#include "core/os_error.h"

namespace dravik {
namespace {

sigset_t quit_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal_number);
  return set;
}

// Whether the program was started with this quit signal ignored (nohup; a background job of a
// shell without job control): then it is read and dropped. Still blocked, since a blocked signal
// stays pending even when ignored, and the children GLib spawns get the default action back but
// keep the mask. Fixed at the first call, in the pre-initialiser. SIGTERM always counts.
bool started_ignoring(int signal_number) {
  static const sigset_t ignored = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int inherited : {SIGINT, SIGHUP}) {
      struct sigaction action {};
      if (sigaction(inherited, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
          action.sa_handler == SIG_IGN)
        sigaddset(&set, inherited);
    }
    return set;
  }();
  return sigismember(&ignored, signal_number) == 1;
}

}  // namespace

void block_quit_signals() {
  (void)started_ignoring(SIGHUP);
  const sigset_t set = quit_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock_quit_signals() {
  const sigset_t set = quit_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void end_on_quit_signal(std::chrono::milliseconds limit) {
  const sigset_t set = quit_signal_set();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timespec wait{static_cast<time_t>(seconds.count()),
                      static_cast<long>((limit - seconds).count()) * 1'000'000L};
  const int caught = sigtimedwait(&set, nullptr, &wait);
  if (caught <= 0 || started_ignoring(caught)) return;
  // Taken from the pending set by the wait: raised again with its default action, unblocked in
  // this thread only, so it ends the whole process with the signal's own status.
  std::signal(caught, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, caught);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  std::raise(caught);
  std::_Exit(128 + caught);
}

Result<std::unique_ptr<QuitSignalWatch>> QuitSignalWatch::create(std::function<void(int)> on_signal) {
  const sigset_t set = quit_signal_set();
  const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return make_error("Could not watch for quit signals: " + os_error_text(errno));
  return std::unique_ptr<QuitSignalWatch>(new QuitSignalWatch(fd, std::move(on_signal)));
}

QuitSignalWatch::QuitSignalWatch(int fd, std::function<void(int)> on_signal)
    : m_fd(fd), m_on_signal(std::move(on_signal)) {
  m_source = g_unix_fd_add_full(G_PRIORITY_HIGH, m_fd, G_IO_IN,
                                reinterpret_cast<GUnixFDSourceFunc>(&QuitSignalWatch::on_readable), this, nullptr);
}

QuitSignalWatch::~QuitSignalWatch() {
  if (m_source) g_source_remove(m_source);
  ::close(m_fd);
}

int QuitSignalWatch::on_readable(int fd, unsigned, void* data) {
  auto* watch = static_cast<QuitSignalWatch*>(data);
  signalfd_siginfo info;
  while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (started_ignoring(static_cast<int>(info.ssi_signo))) continue;
    try {
      watch->m_on_signal(static_cast<int>(info.ssi_signo));
    } catch (...) {
      diag_log("quit signal handler failed");
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace dravik
