#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace dravik {

// This process's figures at one reading.
struct ProcessFigures {
  float cpu_percent = 0;   // of one logical processor, since the previous reading
  double memory_mb = 0;    // resident set in MiB
  std::uint64_t uptime_secs = 0;
};

// Reads this process's CPU time, memory and age from /proc and keeps the previous CPU reading.
// Not thread-safe: the application holds it under its own lock.
class ResourceMonitor {
 public:
  // Fails with a sentence when /proc cannot be read.
  static Result<std::shared_ptr<ResourceMonitor>> create();

  // A fresh reading, or nothing when this process's figures cannot be read. The first reading
  // reports the average CPU use since the process started.
  std::optional<ProcessFigures> sample();

 private:
  ResourceMonitor(long ticks_per_second, long page_size) : m_ticks(ticks_per_second), m_page_size(page_size) {}
  long m_ticks;
  long m_page_size;
  std::optional<std::uint64_t> m_previous_cpu_ticks;
  std::chrono::steady_clock::time_point m_previous_time;
};

struct TaskStatus {
  std::string name;
  bool active = false;
  std::string detail;
};

struct ResourceSnapshot {
  bool sampled = false;
  float cpu_percent = 0;
  double memory_mb = 0;
  std::uint64_t uptime_secs = 0;
  std::uint32_t pid = 0;
  std::vector<TaskStatus> tasks;
};

// What the six job rows are built from.
struct TaskInputs {
  bool detect_meetings = true;
  std::uint64_t detect_interval_secs = 4;
  std::string whisper_model;
  bool capturing = false;
  std::size_t ai_requests = 0;
  bool speaking = false;
};

// The snapshot from a reading (nothing: not sampled, figures 0) and the job inputs.
ResourceSnapshot build_resource_snapshot(const std::optional<ProcessFigures>& figures, std::uint32_t pid,
                                         const TaskInputs& inputs);

// The snapshot's JSON text with its keys in their documented order.
std::string resource_snapshot_json(const ResourceSnapshot& snapshot);

}  // namespace dravik
