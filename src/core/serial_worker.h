#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dravik {

// One thread of its own that runs jobs one after another, in the order they were posted, so
// that slow work (a statement waiting for a database another process holds) never blocks the
// thread that posts it. The destructor runs the jobs still queued, then joins.
class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues `job`; safe from any thread. An exception leaving a job is written to the log.
  void post(std::function<void()> job);

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::jthread m_thread;  // last: started after, and joined before, the members above go
};

}  // namespace dravik
