/*
 * Checks the resource snapshot in two halves. Building and formatting use fixed inputs, so rows
 * and JSON can be compared exactly; sampling reads the running test process, so its figures are
 * only held to ranges and to a CPU measurement made alongside.
 */
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "system/resource_monitor.h"

namespace dravik {
namespace {

TEST(ResourceSnapshot, RowsFollowTheState) {
  TaskInputs idle{false, 4, "base.en", false, 0, false};
  // Without process figures the snapshot says sampled is false and shows zeros, but the pid and
  // all task rows are still filled in.
  ResourceSnapshot none = build_resource_snapshot(std::nullopt, 42, idle);
  EXPECT_EQ(resource_snapshot_json(none),
            R"({"sampled":false,"cpu_percent":0.0,"memory_mb":0.0,"uptime_secs":0,"pid":42,"tasks":[)"
            R"({"name":"Call detection","active":false,"detail":"Off: no background checks"},)"
            R"({"name":"Audio capture","active":false,"detail":"Stopped"},)"
            R"({"name":"Speech model","active":false,"detail":"Not loaded; loads when capture starts"},)"
            R"({"name":"AI requests","active":false,"detail":"None in flight"},)"
            R"({"name":"Interviewer voice","active":false,"detail":"Silent"},)"
            R"({"name":"Window position saver","active":true,"detail":"Saves only after a window moves or resizes"}]})");

  // Three flags and a request count drive the first five rows; the window position saver is active
  // in both states.
  TaskInputs busy{true, 4, "base.en", true, 1, true};
  // 12.5 and 100.25 are exact in binary, so their JSON text carries no rounding noise.
  ResourceSnapshot live = build_resource_snapshot(ProcessFigures{12.5f, 100.25, 7}, 42, busy);
  std::vector<std::pair<bool, std::string>> rows;
  for (const TaskStatus& task : live.tasks) rows.emplace_back(task.active, task.detail);
  EXPECT_EQ(rows, (std::vector<std::pair<bool, std::string>>{{true, "Checks the microphone every 4 s"},
                                                              {true, "Recording and transcribing"},
                                                              {true, "base.en in memory while capturing"},
                                                              {true, "1 in flight"},
                                                              {true, "Speaking"},
                                                              {true, "Saves only after a window moves or resizes"}}));
  EXPECT_TRUE(resource_snapshot_json(live).starts_with(
      R"({"sampled":true,"cpu_percent":12.5,"memory_mb":100.25,"uptime_secs":7,"pid":42,)"));
  busy.ai_requests = 5;
  // Index 3 is the AI requests row, so this also depends on the row order. Missing process figures
  // do not affect it.
  EXPECT_EQ(build_resource_snapshot(std::nullopt, 1, busy).tasks[3].detail, "5 in flight");
}

TEST(ResourceMonitor, ReadsThisProcess) {
  auto monitor = ResourceMonitor::create();
  ASSERT_TRUE(monitor) << monitor.error().message();
  // The first sample starts the span that the second one is measured over, so it must come before
  // the busy loop.
  auto first = monitor.value()->sample();
  ASSERT_TRUE(first);
  EXPECT_GT(first->memory_mb, 0.5);
  EXPECT_LT(first->uptime_secs, 600u);
  EXPECT_GE(first->cpu_percent, 0.0f);
  // Keep one processor busy for a while; on a loaded machine the thread gets less than all of
  // it, so compare with the CPU time the process itself measured over the same span.
  auto cpu_now = [] {
    // This clock counts the CPU time of all the process's threads, not just this one.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  };
  double cpu_start = cpu_now();
  auto wall_start = std::chrono::steady_clock::now();
  auto until = wall_start + std::chrono::milliseconds(400);
  volatile std::uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  auto second = monitor.value()->sample();
  // CPU seconds over wall seconds, as a percentage: 0.2 s of CPU in 0.4 s gives 50.
  double expected = (cpu_now() - cpu_start) /
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() * 100;
  ASSERT_TRUE(second);
  // The two measurements start and end at slightly different moments, hence the 15 points of
  // tolerance.
  EXPECT_NEAR(second->cpu_percent, expected, 15.0);
  // On a heavily loaded machine expected could be as low as 10, and a reading of 0 would pass the
  // check above; this bound rules that out.
  EXPECT_GT(second->cpu_percent, 5.0f);
}

}  // namespace
}  // namespace dravik
