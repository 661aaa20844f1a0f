#include "core/serial_worker.h"

#include <exception>
#include <string>

#include "core/diag_log.h"

namespace dravik {

SerialWorker::SerialWorker() : m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_one();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_ready.notify_one();
}

void SerialWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      diag_log(std::string("queued job failed: ") + e.what());
    } catch (...) {
      diag_log("queued job failed");
    }
  }
}

}  // namespace dravik
