#pragma once

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/runtime.h"

namespace dravik {

// A value that some other thread delivers once to one awaiting Task (a network reply, a
// callback). complete() may come before or after the co_await; later calls are ignored.
template <typename T>
class Completion {
  struct Shared {
    std::mutex mutex;
    std::optional<T> value;
    std::coroutine_handle<> waiter;
    Runtime* runtime = nullptr;
  };

 public:
  Completion() : m_shared(std::make_shared<Shared>()) {}

  void complete(T value) const {
    std::coroutine_handle<> waiter;
    Runtime* runtime;
    {
      std::lock_guard lock(m_shared->mutex);
      if (m_shared->value) return;
      m_shared->value.emplace(std::move(value));
      waiter = std::exchange(m_shared->waiter, {});
      runtime = m_shared->runtime;
    }
    if (waiter) runtime->resume_on_worker(waiter);
  }

  struct Awaiter {
    std::shared_ptr<Shared> shared;
    bool await_ready() const {
      std::lock_guard lock(shared->mutex);
      return shared->value.has_value();
    }
    bool await_suspend(std::coroutine_handle<Task::promise_type> handle) {
      std::lock_guard lock(shared->mutex);
      if (shared->value) return false;
      shared->waiter = handle;
      shared->runtime = handle.promise().runtime;
      return true;
    }
    T await_resume() {
      std::lock_guard lock(shared->mutex);
      return std::move(*shared->value);
    }
  };

  // Awaited once, by one task.
  Awaiter wait() const { return Awaiter{m_shared}; }

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace dravik
