#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/result.h"

namespace dravik {

// SIGTERM, SIGINT and SIGHUP: what a session's logout, Ctrl+C in a terminal and a closing
// terminal send, often to every process of the program at once. SIGINT and SIGHUP count only when
// the program was not started ignoring them (nohup; a background job of a non-interactive
// shell): those it keeps ignoring, read and dropped. SIGTERM always counts.
//
// Blocks all three in the calling thread. Called from the executable's pre-initialiser, before any
// thread or child starts (a shared library's initialiser starts one), so that every thread
// inherits the block, and so do WebKit's web and network processes: a signal to the whole group
// then only starts the host's quit, and those processes live until the host ends (they end with
// it). Children the host starts itself get the default mask back (ChildProcess). Children GLib
// starts on its own inherit the block: the session bus it launches when none is set (dbus-launch
// and its daemon) does not end on these signals, only with the X session.
void block_quit_signals();

// Unblocks them in the calling thread (the main thread, when no watch could be made), so that
// their default actions end the process again.
void unblock_quit_signals();

// Waits up to `limit` for one of the quit signals the process blocks and, when one came, ends
// the process by it, as its default action would have; returns when none came (or one started
// ignored, which is dropped). For a process
// that has not started yet (a launch still waiting), where a quit means just ending. Any thread.
void end_on_quit_signal(std::chrono::milliseconds limit);

// Reads the quit signals through a signalfd on the default main context, at high priority, and
// calls on_signal with each one's number, repeats included (not those started ignored). Only
// signals the process blocks reach it; the others keep their default action. Created and destroyed
// on the main thread.
class QuitSignalWatch {
 public:
  // Error: the operating system's text.
  static Result<std::unique_ptr<QuitSignalWatch>> create(std::function<void(int)> on_signal);
  ~QuitSignalWatch();
  QuitSignalWatch(const QuitSignalWatch&) = delete;
  QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

 private:
  QuitSignalWatch(int fd, std::function<void(int)> on_signal);
  static int on_readable(int fd, unsigned condition, void* data);

  int m_fd;
  unsigned m_source = 0;
  std::function<void(int)> m_on_signal;
};

}  // namespace dravik
