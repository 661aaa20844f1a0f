/*
 * Runs coroutine tasks and plain jobs on three groups of threads that share one heap-allocated
 * State. Ready work goes through spawn into a queue that the workers empty. A blocking function
 * goes through submit_blocking to a pool thread, and its callback brings the waiting task back
 * through resume_on_worker. A sleeping task waits in a map ordered by wake time until the timer
 * thread moves it to the worker queue. Shutdown stops the blocking pool first, the timer second
 * and the workers last, because the first two still hand resumed tasks to the workers.
 */
#include "core/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <thread>
#include <vector>

#include "core/diag_log.h"
#include "core/json.h"

namespace dravik {

Task Task::promise_type::get_return_object() noexcept {
  return Task(std::coroutine_handle<promise_type>::from_promise(*this));
}

void Task::promise_type::unhandled_exception() noexcept {
  try {
    // Rethrows the exception being handled, which is the only way to reach its type and text here.
    throw;
  } catch (const std::exception& e) {
    diag_log(std::string("task failed: ") + e.what());
  } catch (...) {
    diag_log("task failed");
  }
}

Task::~Task() {
  if (m_handle) m_handle.destroy();
}

std::string panic_text(std::uint64_t task_id, const std::string& message) {
  return "task " + std::to_string(task_id) + " panicked with message " + quote_debug(message);
}

std::string panic_text(std::uint64_t task_id) { return "task " + std::to_string(task_id) + " panicked"; }

std::string cancelled_text(std::uint64_t task_id) {
  return "task " + std::to_string(task_id) + " was cancelled";
}

// Each group of fields below has its own mutex, and no code here holds two of these mutexes at
// once. Keep it that way, so that no lock order has to be respected.
struct Runtime::State {
  RuntimeOptions options;

  // Workers.
  std::mutex work_mutex;
  std::condition_variable work_ready;
  std::deque<std::function<void()>> work;
  // Workers leave once the queue is empty; until then they go on taking jobs.
  bool workers_stopping = false;
  // Set only after the workers are joined. From then on spawn runs a job on its caller's thread,
  // since nobody would take it from the queue.
  bool workers_gone = false;
  std::vector<std::jthread> workers;

  // Blocking pool: one thread per running function; idle ones wait for the next.
  std::mutex blocking_mutex;
  std::condition_variable blocking_ready;
  std::condition_variable blocking_drained;
  std::deque<std::pair<std::uint64_t, BlockingJob>> blocking_queue;
  std::list<std::jthread> blocking_threads;
  // A thread cannot join itself, so one that leaves after idling records its id here and the next
  // submit_blocking joins it.
  std::vector<std::thread::id> finished_blocking;
  // Counts the idle threads too, so it is the number to hold against max_blocking_threads.
  std::size_t blocking_live = 0;
  std::size_t blocking_idle = 0;
  std::uint64_t next_task_id = 1;
  bool blocking_stopping = false;

  // Timers.
  std::mutex timer_mutex;
  std::condition_variable timer_changed;
  std::multimap<std::chrono::steady_clock::time_point, std::coroutine_handle<>> timers;
  bool timers_stopping = false;
  std::jthread timer_thread;

  std::mutex shutdown_mutex;
  bool shut_down = false;
};

namespace {

// An exception that left a thread's function would end the process, so it is logged here and the
// worker goes on to its next job.
void run_guarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    diag_log(std::string("runtime job failed: ") + e.what());
  } catch (...) {
    diag_log("runtime job failed");
  }
}

}  // namespace

Runtime::Runtime(RuntimeOptions options) : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.options = options;
  std::size_t count = options.worker_threads;
  // hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into 2;
  // 16 cores give 8 workers.
  if (count == 0) count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  for (std::size_t i = 0; i < count; ++i) {
    s.workers.emplace_back([&s] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lock(s.work_mutex);
          s.work_ready.wait(lock, [&] { return !s.work.empty() || s.workers_stopping; });
          // An empty queue after the wait means the workers are stopping. Testing the queue rather
          // than the flag makes them finish the queued jobs first.
          if (s.work.empty()) return;
          job = std::move(s.work.front());
          s.work.pop_front();
        }
        run_guarded(job);
      }
    });
  }
  s.timer_thread = std::jthread([&s] {
    std::unique_lock lock(s.timer_mutex);
    while (!s.timers_stopping) {
      if (s.timers.empty()) {
        // Waking for no reason does no harm: the loop looks at the flag and the map again after
        // each wait.
        s.timer_changed.wait(lock);
        continue;
      }
      auto first = s.timers.begin();
      if (first->first > std::chrono::steady_clock::now()) {
        // A notification ends this wait early, so a new timer that is due sooner than the current
        // first one is noticed in time.
        s.timer_changed.wait_until(lock, first->first);
        continue;
      }
      auto handle = first->second;
      s.timers.erase(first);
      lock.unlock();
      // Resumed through the workers so a timer never runs task code on this thread.
      bool posted = false;
      {
        std::lock_guard work_lock(s.work_mutex);
        if (!s.workers_gone) {
          s.work.emplace_back([handle] { handle.resume(); });
          s.work_ready.notify_one();
          posted = true;
        }
      }
      if (!posted) handle.resume();
      lock.lock();
    }
  });
}

Runtime::~Runtime() { shutdown(); }

Runtime& Runtime::global() {
  static Runtime* runtime = new Runtime();  // lives until the process ends
  return *runtime;
}

void Runtime::spawn(Task task) {
  // Empties the Task so that its destructor does not destroy the frame that is about to run. The
  // frame frees itself when the body ends, because final_suspend does not suspend.
  auto handle = std::exchange(task.m_handle, {});
  // Must be set before the first resume, since the awaiters read the runtime from the promise.
  handle.promise().runtime = this;
  resume_on_worker(handle);
}

void Runtime::spawn(std::function<void()> job) {
  State& s = *m_state;
  {
    std::lock_guard lock(s.work_mutex);
    if (!s.workers_gone) {
      s.work.push_back(std::move(job));
      s.work_ready.notify_one();
      return;
    }
  }
  // Runs with the mutex released, because the job may call spawn itself and std::mutex cannot be
  // locked twice by one thread.
  run_guarded(job);
}

void Runtime::resume_on_worker(std::coroutine_handle<> handle) {
  spawn(std::function<void()>([handle] { handle.resume(); }));
}

void Runtime::resume_at(std::chrono::steady_clock::time_point when, std::coroutine_handle<> handle) {
  State& s = *m_state;
  {
    std::lock_guard lock(s.timer_mutex);
    if (!s.timers_stopping) {
      s.timers.emplace(when, handle);
      s.timer_changed.notify_one();
      return;
    }
  }
  resume_on_worker(handle);
}

void Runtime::submit_blocking(BlockingJob job) {
  State& s = *m_state;
  std::unique_lock lock(s.blocking_mutex);
  std::uint64_t id = s.next_task_id++;
  if (s.blocking_stopping) {
    // The cancel callback may resume the task on this very thread, and the task may submit again,
    // so the lock has to go first.
    lock.unlock();
    job.cancel(id);
    return;
  }
  // Join threads that left after idling, so the list stays short.
  for (auto finished : s.finished_blocking) {
    auto it = std::find_if(s.blocking_threads.begin(), s.blocking_threads.end(),
                           [&](const std::jthread& t) { return t.get_id() == finished; });
    if (it != s.blocking_threads.end()) {
      // Cannot deadlock under the lock: the thread stored its id while holding this mutex and
      // needs it no more once released.
      it->join();
      s.blocking_threads.erase(it);
    }
  }
  s.finished_blocking.clear();
  s.blocking_queue.emplace_back(id, std::move(job));
  // With an idle thread or a full pool the job just waits in the queue. At the default limit of
  // 64, a 65th simultaneous job starts when a running one ends, as threads look at the queue again
  // after each job.
  if (s.blocking_idle > 0 || s.blocking_live >= s.options.max_blocking_threads) {
    s.blocking_ready.notify_one();
    return;
  }
  ++s.blocking_live;
  s.blocking_threads.emplace_back([&s] {
    std::unique_lock lock(s.blocking_mutex);
    for (;;) {
      if (s.blocking_queue.empty()) {
        if (s.blocking_stopping) break;
        ++s.blocking_idle;
        bool woke = s.blocking_ready.wait_for(lock, s.options.blocking_idle,
                                              [&] { return !s.blocking_queue.empty() || s.blocking_stopping; });
        --s.blocking_idle;
        // False means that the idle time passed with the queue still empty and no stop requested,
        // so this thread leaves.
        if (!woke) break;
        continue;
      }
      auto [id, next] = std::move(s.blocking_queue.front());
      s.blocking_queue.pop_front();
      lock.unlock();
      try {
        next.run(id);
      } catch (...) {
        diag_log("blocking job failed");
      }
      lock.lock();
    }
    --s.blocking_live;
    // During shutdown the thread objects have been moved out of the list and are joined there, so
    // no id is needed.
    if (!s.blocking_stopping) s.finished_blocking.push_back(std::this_thread::get_id());
    s.blocking_drained.notify_all();
  });
}

void Runtime::shutdown() {
  State& s = *m_state;
  {
    std::lock_guard lock(s.shutdown_mutex);
    if (s.shut_down) return;
    s.shut_down = true;
  }
  std::deque<std::pair<std::uint64_t, BlockingJob>> dropped;
  std::list<std::jthread> threads;
  {
    std::lock_guard lock(s.blocking_mutex);
    s.blocking_stopping = true;
    // Taking the queue under the same lock as the flag splits the jobs cleanly: one already taken
    // by a thread runs to its end, and one still queued is cancelled.
    dropped.swap(s.blocking_queue);
    threads.swap(s.blocking_threads);
    s.blocking_ready.notify_all();
  }
  for (auto& [id, job] : dropped) job.cancel(id);
  for (auto& thread : threads) thread.join();

  {
    std::lock_guard lock(s.timer_mutex);
    s.timers_stopping = true;
    s.timer_changed.notify_all();
  }
  s.timer_thread.join();
  std::multimap<std::chrono::steady_clock::time_point, std::coroutine_handle<>> sleepers;
  {
    // timers_stopping is already set, so resume_at adds nothing more to the map after this swap.
    std::lock_guard lock(s.timer_mutex);
    sleepers.swap(s.timers);
  }
  // Sleepers wake early so their tasks can finish.
  for (auto& [when, handle] : sleepers) resume_on_worker(handle);

  {
    std::lock_guard lock(s.work_mutex);
    s.workers_stopping = true;
    s.work_ready.notify_all();
  }
  for (auto& worker : s.workers) worker.join();
  std::deque<std::function<void()>> rest;
  {
    std::lock_guard lock(s.work_mutex);
    // Setting the flag and taking the queue under one lock leaves no gap: a job posted after the
    // last worker left is either in rest or run by its own caller.
    s.workers_gone = true;
    rest.swap(s.work);
  }
  for (auto& job : rest) run_guarded(job);
}

}  // namespace dravik
