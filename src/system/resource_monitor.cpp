/*
 * Measures this process through /proc and renders the figures, together with the state of the
 * program's jobs, as JSON. A sample combines three separate reads and yields nothing if one of
 * them fails. CPU use is a difference between two samples, so the monitor carries the last tick
 * count and time from call to call. Building the snapshot and writing its text depend only on
 * their arguments.
 */
#include "system/resource_monitor.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/json.h"

namespace dravik {
namespace {

struct StatFields {
  std::uint64_t cpu_ticks = 0;    // user + system time
  std::uint64_t start_ticks = 0;  // since boot
};

std::optional<StatFields> read_stat() {
  std::ifstream file("/proc/self/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips the parenthesis and the space after it, so field n of the file lands in fields[n - 3]:
  // 14 becomes 11, 15 becomes 12 and 22 becomes 19. That last index is why 20 entries are
  // required.
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // fields[0] is the state (field 3): utime is field 14, stime 15, starttime 22.
  if (fields.size() < 20) return std::nullopt;
  StatFields stat;
  try {
    stat.cpu_ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
    stat.start_ticks = std::stoull(fields[19]);
  } catch (...) {
    return std::nullopt;
  }
  return stat;
}

std::optional<double> read_uptime_seconds() {
  std::ifstream file("/proc/uptime");
  double seconds = 0;
  if (!(file >> seconds)) return std::nullopt;
  return seconds;
}

std::optional<std::uint64_t> read_resident_pages() {
  std::ifstream file("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(file >> size >> resident)) return std::nullopt;
  return resident;
}

// Shortest text that reads back as the same 32-bit float, with ".0" after whole numbers.
std::string format_float(float value) {
  // JSON has no literal for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // 3 becomes "3.0", while "12.5" and "1e+20" already read as floating point and stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

Result<std::shared_ptr<ResourceMonitor>> ResourceMonitor::create() {
  long ticks = sysconf(_SC_CLK_TCK);
  long page = sysconf(_SC_PAGESIZE);
  if (ticks <= 0 || page <= 0) return Error("the system's clock tick or page size is unknown");
  // A trial read only: its ticks are not kept, so the first sample still averages over the whole
  // life of the process.
  if (!read_stat()) return Error("/proc/self/stat cannot be read");
  return std::shared_ptr<ResourceMonitor>(new ResourceMonitor(ticks, page));
}

std::optional<ProcessFigures> ResourceMonitor::sample() {
  auto stat = read_stat();
  auto uptime = read_uptime_seconds();
  auto resident = read_resident_pages();
  // Leaving before the stored reading is touched means that the next successful sample covers the
  // whole gap since the last good one.
  if (!stat || !uptime || !resident) return std::nullopt;
  auto now = std::chrono::steady_clock::now();
  ProcessFigures figures;
  // Both values count from boot. With 100 ticks per second, an uptime of 500 s and a start at tick
  // 45,000, the age is 500 - 450 = 50 s. The floor at zero keeps the unsigned conversion below
  // valid.
  double age = std::max(0.0, *uptime - static_cast<double>(stat->start_ticks) / m_ticks);
  figures.uptime_secs = static_cast<std::uint64_t>(age);
  figures.memory_mb = static_cast<double>(*resident * static_cast<std::uint64_t>(m_page_size)) / 1048576.0;
  double cpu_seconds, wall_seconds;
  if (m_previous_cpu_ticks) {
    // Taking the smaller value makes a counter that went backwards count as zero instead of
    // wrapping around. From 250 to 450 ticks at 100 per second is 2 s of CPU time; over 4 s of
    // wall time that is 50 percent. Several busy threads can push the result above 100.
    cpu_seconds = static_cast<double>(stat->cpu_ticks - std::min(stat->cpu_ticks, *m_previous_cpu_ticks)) / m_ticks;
    wall_seconds = std::chrono::duration<double>(now - m_previous_time).count();
  } else {
    // With no earlier reading, all CPU time so far is divided by the age: 250 ticks at 100 per
    // second over 50 s gives 5 percent.
    cpu_seconds = static_cast<double>(stat->cpu_ticks) / m_ticks;
    wall_seconds = age;
  }
  figures.cpu_percent = wall_seconds > 0 ? static_cast<float>(cpu_seconds / wall_seconds * 100.0) : 0.0f;
  m_previous_cpu_ticks = stat->cpu_ticks;
  m_previous_time = now;
  return figures;
}

ResourceSnapshot build_resource_snapshot(const std::optional<ProcessFigures>& figures, std::uint32_t pid,
                                         const TaskInputs& inputs) {
  ResourceSnapshot snapshot;
  snapshot.pid = pid;
  if (figures) {
    snapshot.sampled = true;
    snapshot.cpu_percent = figures->cpu_percent;
    snapshot.memory_mb = figures->memory_mb;
    snapshot.uptime_secs = figures->uptime_secs;
  }
  std::string requests = inputs.ai_requests == 0   ? "None in flight"
                         : inputs.ai_requests == 1 ? "1 in flight"
                                                   : std::to_string(inputs.ai_requests) + " in flight";
  // The rows come from the inputs alone, so they are filled in even when no figures could be read.
  snapshot.tasks = {
      {"Call detection", inputs.detect_meetings,
       inputs.detect_meetings ? "Checks the microphone every " + std::to_string(inputs.detect_interval_secs) + " s"
                              : "Off: no background checks"},
      {"Audio capture", inputs.capturing, inputs.capturing ? "Recording and transcribing" : "Stopped"},
      {"Speech model", inputs.capturing,
       inputs.capturing ? inputs.whisper_model + " in memory while capturing" : "Not loaded; loads when capture starts"},
      {"AI requests", inputs.ai_requests > 0, requests},
      {"Interviewer voice", inputs.speaking, inputs.speaking ? "Speaking" : "Silent"},
      {"Window position saver", true, "Saves only after a window moves or resizes"},
  };
  return snapshot;
}

std::string resource_snapshot_json(const ResourceSnapshot& snapshot) {
  std::string out = std::string("{\"sampled\":") + (snapshot.sampled ? "true" : "false") +
                    ",\"cpu_percent\":" + format_float(snapshot.cpu_percent) +
                    ",\"memory_mb\":" + format_double(snapshot.memory_mb) +
                    ",\"uptime_secs\":" + std::to_string(snapshot.uptime_secs) +
                    ",\"pid\":" + std::to_string(snapshot.pid) + ",\"tasks\":[";
  for (std::size_t i = 0; i < snapshot.tasks.size(); ++i) {
    const TaskStatus& task = snapshot.tasks[i];
    if (i) out += ",";
    out += "{\"name\":";
    append_json_string(out, task.name);
    out += std::string(",\"active\":") + (task.active ? "true" : "false") + ",\"detail\":";
    append_json_string(out, task.detail);
    out += "}";
  }
  return out + "]}";
}

}  // namespace dravik
