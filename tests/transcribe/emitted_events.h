#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/event_sink.h"

namespace dravik {

// The events a capture controller sends, in order, from any of its threads; a test counts them
// or waits for them.
class EmittedEvents {
 public:
  using Event = std::pair<std::string, std::string>;

  // The emitter to hand to the controller; this object must outlive it.
  EmitEvent emitter() {
    return [this](std::string_view name, const std::string& payload) {
      {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(name), payload);
      }
      m_emitted.notify_all();
    };
  }

  // How many events named `name` hold `needle` in their payload.
  size_t count(const std::string& name, const std::string& needle = "") {
    std::lock_guard lock(m_mutex);
    return count_locked(name, needle);
  }

  // Waits until at least `n` events named `name` holding `needle` went out; false after `limit`.
  bool await(const std::string& name, const std::string& needle, size_t n,
             std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_emitted.wait_for(lock, limit, [&] { return count_locked(name, needle) >= n; });
  }

  std::vector<Event> all() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

 private:
  size_t count_locked(const std::string& name, const std::string& needle) {
    size_t n = 0;
    for (auto& e : m_events) n += e.first == name && e.second.find(needle) != std::string::npos;
    return n;
  }

  std::mutex m_mutex;
  std::condition_variable m_emitted;
  std::vector<Event> m_events;
};

}  // namespace dravik
