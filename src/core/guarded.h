#pragma once

#include <mutex>
#include <utility>

namespace dravik {

// A value reachable only under its own mutex. Hold the lock for one short step: copy or swap the
// value out, then work outside; never do I/O, wait or call back while holding it.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : m_value(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Locked {
   public:
    T& operator*() { return *m_value; }
    T* operator->() { return m_value; }

   private:
    friend class Guarded;
    Locked(std::mutex& mutex, T& value) : m_lock(mutex), m_value(&value) {}
    std::unique_lock<std::mutex> m_lock;
    T* m_value;
  };

  Locked lock() { return Locked(m_mutex, m_value); }

  // Runs `fn(T&)` under the lock and returns what it returns.
  template <typename F>
  decltype(auto) with(F&& fn) {
    std::lock_guard lock(m_mutex);
    return std::forward<F>(fn)(m_value);
  }

  T copy() {
    std::lock_guard lock(m_mutex);
    return m_value;
  }

  // Stores `value` and returns the value held before, in one locked step.
  T exchange(T value) {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_value, std::move(value));
  }

 private:
  std::mutex m_mutex;
  T m_value{};
};

}  // namespace dravik
