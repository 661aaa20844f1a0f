#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace dravik {

// The dialogs that wait for the user, so that a quit can close them: a dialog open at a quit
// would otherwise hold the program until the user answered it. Any thread.
class OpenDialogs {
 public:
  // Lists a dialog with the way to close it (it then answers as a cancel does). Returns the id
  // for forget(), or 0 once close_all() ran: the dialog is not to be shown then.
  std::uint64_t add(std::function<void()> close) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return 0;
    m_dialogs.emplace(++m_last_id, std::move(close));
    return m_last_id;
  }

  // Takes an answered dialog off the list; 0 and unknown ids do nothing.
  void forget(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_dialogs.erase(id);
  }

  // Closes every listed dialog and refuses later ones. Called where the dialogs live (the
  // main thread); each close runs outside the lock, so it may call forget().
  void close_all() {
    std::vector<std::function<void()>> closing;
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
      for (auto& [id, close] : m_dialogs) closing.push_back(std::move(close));
      m_dialogs.clear();
    }
    for (auto& close : closing) close();
  }

 private:
  std::mutex m_mutex;
  std::map<std::uint64_t, std::function<void()>> m_dialogs;
  std::uint64_t m_last_id = 0;
  bool m_closed = false;
};

}  // namespace dravik
