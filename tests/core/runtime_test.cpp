/*
 * Exercises the coroutine runtime from the outside: blocking functions, sleeps, completions,
 * failures and shutdown. A test spawns a Task that awaits something and then puts what it saw into
 * an Outcome, while the test thread waits on that Outcome's future. Tasks hold their Outcome by
 * reference, so it has to outlive them. Several tests limit the worker or blocking threads to one,
 * so that a thread held or lost would keep the expected result from arriving.
 */
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>

#include "core/completion.h"

namespace dravik {
namespace {

// Carries one result from a task to the test thread. The promise is declared before the future
// because members are initialised in that order and the future comes from the promise. Call get()
// once, since it uses up the future.
template <typename T>
struct Outcome {
  std::promise<T> promise;
  std::future<T> future = promise.get_future();
  T get() {
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }
};

using TextOutcome = Outcome<std::string>;

std::string describe(const Result<int>& result) {
  return result.ok() ? "value " + std::to_string(result.value()) : result.error().message();
}

// fn is taken by value, so the coroutine keeps its own copy across the suspension. A failure comes
// back inside the Result and is reported as text.
template <typename F>
Task await_blocking(F fn, TextOutcome& out) {
  auto result = co_await blocking(fn);
  out.promise.set_value(describe(result));
}

TEST(Runtime, BlockingFunctionOutcomes) {
  Runtime runtime;
  struct Case {
    std::function<int()> fn;
    std::string expected;
  };
  const Case cases[] = {
      {[] { return 7; }, "value 7"},
      {[]() -> int { throw std::runtime_error("bad \"thing\"\n"); }, R"(panicked with message "bad \"thing\"\n")"},
      {[]() -> int { throw 42; }, "panicked"},
  };
  for (const auto& c : cases) {
    TextOutcome out;
    runtime.spawn(await_blocking(c.fn, out));
    std::string text = out.get();
    // A task's number is not known in advance, so a failure is matched by its start and its end.
    // Throwing 42 gives no message, because it is not a std::exception.
    if (c.expected.starts_with("value")) {
      EXPECT_EQ(text, c.expected);
    } else {
      EXPECT_TRUE(text.starts_with("task ")) << text;
      EXPECT_TRUE(text.ends_with(c.expected)) << text;
    }
  }
}

Task owns_heap_text(std::string text, TextOutcome& out) {
  // The text moves from the coroutine's parameter into the function object, so the size of 1000
  // comes out right just when that object is still intact as it runs.
  auto work = [text = std::move(text)] { return static_cast<int>(text.size()); };
  auto result = co_await blocking(work);
  out.promise.set_value(describe(result));
}

TEST(Runtime, FunctionKeepsWhatItCaptured) {
  Runtime runtime;
  TextOutcome out;
  runtime.spawn(owns_heap_text(std::string(1000, 'x'), out));
  EXPECT_EQ(out.get(), "value 1000");
}

TEST(Runtime, TaskNumbersDifferAndTextsAreExact) {
  EXPECT_EQ(panic_text(3, "boom"), "task 3 panicked with message \"boom\"");
  EXPECT_EQ(panic_text(3), "task 3 panicked");
  EXPECT_EQ(cancelled_text(9), "task 9 was cancelled");
  Runtime runtime;
  TextOutcome first, second;
  // Both tasks throw the same message, so their texts can differ in nothing but the task number.
  runtime.spawn(await_blocking([]() -> int { throw std::runtime_error("x"); }, first));
  runtime.spawn(await_blocking([]() -> int { throw std::runtime_error("x"); }, second));
  EXPECT_NE(first.get(), second.get());
}

Task flatten(Outcome<std::string>& out) {
  auto refuse = []() -> Result<int> { return Error("no luck"); };
  auto nothing = [] {};
  // The declared types are part of the test: a function returning Result<int> is awaited as
  // Result<int>, and a void function as Result<void>.
  Result<int> failed = co_await blocking(refuse);
  Result<void> done = co_await blocking(nothing);
  out.promise.set_value(failed.error().message() + (done.ok() ? " / ok" : " / failed"));
}

TEST(Runtime, ResultOfTheFunctionIsNotWrappedTwice) {
  Runtime runtime;
  Outcome<std::string> out;
  runtime.spawn(flatten(out));
  EXPECT_EQ(out.get(), "no luck / ok");
}

Task wait_for_partner(std::latch& both, Outcome<bool>& out) {
  // Blocks its thread until as many functions have arrived as the latch was created for.
  auto meet = [&both] {
    both.arrive_and_wait();
    return true;
  };
  auto result = co_await blocking(meet);
  out.promise.set_value(result.ok());
}

// With one worker, two tasks whose blocking functions wait for each other only finish when
// waiting does not hold the worker.
TEST(Runtime, AwaitingDoesNotHoldAWorker) {
  Runtime runtime(RuntimeOptions{.worker_threads = 1});
  std::latch both(2);
  Outcome<bool> first, second;
  runtime.spawn(wait_for_partner(both, first));
  runtime.spawn(wait_for_partner(both, second));
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

// Ten functions that wait for one another need ten blocking threads at once.
TEST(Runtime, BlockingPoolGrowsWithTheWork) {
  Runtime runtime(RuntimeOptions{.worker_threads = 2});
  std::latch all(10);
  // Sized once and not grown afterwards, because the tasks hold references to the elements.
  std::vector<Outcome<bool>> outcomes(10);
  for (auto& outcome : outcomes) runtime.spawn(wait_for_partner(all, outcome));
  for (auto& outcome : outcomes) EXPECT_TRUE(outcome.get());
}

TEST(Runtime, ShutdownCancelsBlockingFunctionsThatHaveNotStarted) {
  auto runtime = std::make_unique<Runtime>(RuntimeOptions{.worker_threads = 1, .max_blocking_threads = 1});
  std::promise<void> release;
  // A shared future can be copied, which the function object capturing it needs, as await_blocking
  // copies it.
  auto released = release.get_future().share();
  TextOutcome running, queued;
  runtime->spawn(await_blocking([released] { released.wait(); return 1; }, running));
  runtime->spawn(await_blocking([] { return 2; }, queued));
  // Gives the first function time to occupy the one blocking thread, so that the second is still
  // queued when shutdown begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Shutdown runs on another thread so that this one stays free to release the running function.
  std::thread stopper([&] { runtime->shutdown(); });
  // Read before the release on purpose: the queued function is reported as cancelled while the
  // first one is still blocked.
  std::string cancelled = queued.get();
  EXPECT_TRUE(cancelled.starts_with("task ") && cancelled.ends_with(" was cancelled")) << cancelled;
  release.set_value();
  stopper.join();
  EXPECT_EQ(running.get(), "value 1");
}

Task sleeper(Outcome<std::chrono::milliseconds>& out) {
  auto start = std::chrono::steady_clock::now();
  co_await sleep_for(std::chrono::milliseconds(30));
  // The cast rounds down, so 29.9 ms would count as 29 and fail the test.
  out.promise.set_value(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
}

TEST(Runtime, SleepResumesAfterTheDuration) {
  Runtime runtime;
  Outcome<std::chrono::milliseconds> out;
  runtime.spawn(sleeper(out));
  EXPECT_GE(out.get().count(), 30);
}

Task receive(Completion<int> completion, Outcome<int>& out) { out.promise.set_value(co_await completion.wait()); }

TEST(Runtime, CompletionDeliversBeforeOrAfterTheAwait) {
  Runtime runtime;
  Completion<int> early;
  early.complete(1);
  // The first completion wins, so the waiter below receives 1.
  early.complete(99);  // ignored
  Outcome<int> first;
  runtime.spawn(receive(early, first));
  EXPECT_EQ(first.get(), 1);

  Completion<int> late;
  Outcome<int> second;
  runtime.spawn(receive(late, second));
  // Lets the task reach its wait first, so the value arrives after the await. The copy of late in
  // the thread completes the same wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread([late] { late.complete(2); }).join();
  EXPECT_EQ(second.get(), 2);
}

Task throws_in_body() {
  co_await sleep_for(std::chrono::milliseconds(1));
  throw std::runtime_error("body");
}

// With a single worker, an exception that ended it would leave nobody to run the last task. The
// first failure comes from a coroutine body, the second from a plain function.
TEST(Runtime, ExceptionInATaskBodyDoesNotStopTheWorkers) {
  Runtime runtime(RuntimeOptions{.worker_threads = 1});
  runtime.spawn(throws_in_body());
  runtime.spawn(std::function<void()>([] { throw std::runtime_error("job"); }));
  TextOutcome out;
  runtime.spawn(await_blocking([] { return 5; }, out));
  EXPECT_EQ(out.get(), "value 5");
}

}  // namespace
}  // namespace dravik
