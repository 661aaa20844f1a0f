#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace dravik {

class Runtime;

// A coroutine run detached on a runtime's worker threads: create it by calling a function that
// returns Task, then hand it to Runtime::spawn. It may continue on another worker after each
// co_await. An exception escaping the body is caught and written to the diagnostic log.
class Task {
 public:
  struct promise_type {
    Runtime* runtime = nullptr;
    Task get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };

  Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Task& operator=(Task&&) = delete;
  Task(const Task&) = delete;
  ~Task();  // a task never spawned is destroyed unstarted

 private:
  friend class Runtime;
  explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
  std::coroutine_handle<promise_type> m_handle;
};

struct RuntimeOptions {
  std::size_t worker_threads = 0;  // 0: one per core, between 2 and 8
  std::size_t max_blocking_threads = 64;
  std::chrono::milliseconds blocking_idle = std::chrono::seconds(10);
};

// The process's asynchronous runtime: a fixed worker pool for tasks, an elastic blocking pool
// (a thread per running blocking function, idle threads leave after `blocking_idle`) and one
// timer thread. Every method is safe from any thread.
class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide instance, created on first use and never destroyed.
  static Runtime& global();

  // Starts a task or a plain job on the workers; nothing awaits it.
  void spawn(Task task);
  void spawn(std::function<void()> job);

  // Drops blocking functions that have not started (their awaiters get "task N was cancelled"),
  // waits for the running ones, then lets the workers drain and joins every thread. Work posted
  // afterwards runs on the caller's thread. Idempotent.
  void shutdown();

  // Seams for the awaiters below.
  struct BlockingJob {
    std::function<void(std::uint64_t id)> run;     // on a blocking thread
    std::function<void(std::uint64_t id)> cancel;  // dropped before it ran
  };
  void submit_blocking(BlockingJob job);
  void resume_on_worker(std::coroutine_handle<> handle);
  void resume_at(std::chrono::steady_clock::time_point when, std::coroutine_handle<> handle);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The failure texts of a blocking function that did not return.
std::string panic_text(std::uint64_t task_id, const std::string& message);
std::string panic_text(std::uint64_t task_id);
std::string cancelled_text(std::uint64_t task_id);

namespace detail {

template <typename T>
struct Flatten {
  using type = Result<T>;
};
template <typename T>
struct Flatten<Result<T>> {
  using type = Result<T>;
};

template <typename F>
using BlockingResult = typename Flatten<std::invoke_result_t<F&>>::type;

template <typename F>
class BlockingAwaiter {
 public:
  using Outcome = BlockingResult<F>;
  explicit BlockingAwaiter(F fn) : m_state(std::make_unique<State>(std::move(fn))) {}

  bool await_ready() const noexcept { return false; }

  // The callbacks hold the heap state, never `this`: g++ 12 may relocate a temporary awaiter
  // into the coroutine frame bytewise, which breaks members that point into themselves.
  void await_suspend(std::coroutine_handle<Task::promise_type> handle) {
    Runtime* runtime = handle.promise().runtime;
    State* state = m_state.get();
    runtime->submit_blocking(Runtime::BlockingJob{
        [state, handle, runtime](std::uint64_t id) {
          state->run(id);
          runtime->resume_on_worker(handle);
        },
        [state, handle, runtime](std::uint64_t id) {
          state->outcome.emplace(Error(cancelled_text(id)));
          runtime->resume_on_worker(handle);
        }});
  }

  Outcome await_resume() { return std::move(*m_state->outcome); }

 private:
  struct State {
    explicit State(F f) : fn(std::move(f)) {}
    void run(std::uint64_t id) {
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
          fn();
          outcome.emplace();
        } else {
          outcome.emplace(fn());
        }
      } catch (const std::exception& e) {
        outcome.emplace(Error(panic_text(id, e.what())));
      } catch (...) {
        outcome.emplace(Error(panic_text(id)));
      }
    }
    F fn;
    std::optional<Outcome> outcome;
  };
  std::unique_ptr<State> m_state;
};

struct SleepAwaiter {
  std::chrono::steady_clock::time_point when;
  bool await_ready() const noexcept { return when <= std::chrono::steady_clock::now(); }
  void await_suspend(std::coroutine_handle<Task::promise_type> handle) {
    handle.promise().runtime->resume_at(when, handle);
  }
  void await_resume() const noexcept {}
};

}  // namespace detail

// Inside a Task: `auto work = [moved values] { ... }; auto outcome = co_await blocking(work);`
// runs the function on the blocking pool without holding a worker while it runs, taking the
// function over (it is moved from). The outcome is Result<T> (a function returning Result<T> is
// not wrapped twice); an escaping exception becomes panic_text, a function dropped at shutdown
// cancelled_text. The function owns what it uses.
// A function with a destructor (one that captures strings, records, ...) must be a named
// variable: g++ 12 corrupts such temporaries when a co_await expression passes them by
// reference, so those do not compile. Lambdas that capture only references may be temporaries.
template <typename F>
detail::BlockingAwaiter<std::remove_cvref_t<F>> blocking(F&& fn) {
  using Fn = std::remove_cvref_t<F>;
  static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<Fn>,
                "blocking(): name the function first (auto work = [...] {...}; co_await blocking(work);)");
  static_assert(!std::is_const_v<std::remove_reference_t<F>>, "blocking() moves the function out of its variable");
  return detail::BlockingAwaiter<Fn>(std::move(fn));
}

// Inside a Task: `co_await sleep_for(duration);` without holding a worker.
inline detail::SleepAwaiter sleep_for(std::chrono::steady_clock::duration duration) {
  return {std::chrono::steady_clock::now() + duration};
}

}  // namespace dravik
