// Whole-program start: from fork to the first frame of the page on screen, and the memory of
// the program with its web processes a moment later, for Dravik and for the bare reference.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_probe.h"

namespace {

using namespace dravik::bench;

using Clock = std::chrono::steady_clock;

struct Sample {
  double seconds = 0;
  double rss_mb = 0;
  double pss_mb = 0;
  double processes = 0;
  bool painted = false;
};

// One start of the program: time to its first painted frame, then its memory once settled.
Sample start_once(Display* display, const char* program, const char* title) {
  Sample sample;
  char data_home[] = "/tmp/dravik-bench-XXXXXX";
  ::mkdtemp(data_home);
  const auto started = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_DATA_HOME", data_home, 1);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Window window = 0;
  while (!sample.painted && Clock::now() - started < std::chrono::seconds(30)) {
    if (!window) window = find_titled(display, DefaultRootWindow(display), title);
    sample.painted = window && painted(display, window);
    if (!sample.painted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sample.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // let the page settle
  const auto tree = process_tree(pid);
  sample.processes = static_cast<double>(tree.size());
  sample.rss_mb = static_cast<double>(sum_field(tree, "Rss")) / 1024.0;
  sample.pss_mb = static_cast<double>(sum_field(tree, "Pss")) / 1024.0;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // web processes follow their host
  std::filesystem::remove_all(data_home);
  return sample;
}

// Dravik and the reference start in turn within each iteration (the order alternating), so a
// busy moment on the shared machine lands on both; the counters are medians.
void BM_StartupAgainstReference(benchmark::State& state) {
  XSetErrorHandler(ignore_x_errors);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<Sample> dravik, reference;
  bool dravik_first = false;
  for (auto _ : state) {
    dravik_first = !dravik_first;
    if (dravik_first) dravik.push_back(start_once(display, DRAVIK_PROGRAM, "Dravik"));
    reference.push_back(start_once(display, DRAVIK_MINIMAL_PROGRAM, "Dravik"));
    if (!dravik_first) dravik.push_back(start_once(display, DRAVIK_PROGRAM, "Dravik"));
    state.SetIterationTime(dravik.back().seconds);
    if (!dravik.back().painted || !reference.back().painted) state.SkipWithError("a window never painted");
  }
  XCloseDisplay(display);
  auto field = [](const std::vector<Sample>& samples, double Sample::*member) {
    std::vector<double> values;
    for (const Sample& sample : samples) values.push_back(sample.*member);
    return median(values);
  };
  const double dravik_ms = field(dravik, &Sample::seconds) * 1000, reference_ms = field(reference, &Sample::seconds) * 1000;
  state.counters["dravik_ms"] = dravik_ms;
  state.counters["ref_ms"] = reference_ms;
  state.counters["time_ratio"] = reference_ms > 0 ? dravik_ms / reference_ms : 0;
  state.counters["dravik_rss_mb"] = field(dravik, &Sample::rss_mb);
  state.counters["ref_rss_mb"] = field(reference, &Sample::rss_mb);
  state.counters["rss_extra_mb"] = field(dravik, &Sample::rss_mb) - field(reference, &Sample::rss_mb);
  state.counters["dravik_pss_mb"] = field(dravik, &Sample::pss_mb);
  state.counters["ref_pss_mb"] = field(reference, &Sample::pss_mb);
  state.counters["pss_extra_mb"] = field(dravik, &Sample::pss_mb) - field(reference, &Sample::pss_mb);
  state.counters["dravik_procs"] = field(dravik, &Sample::processes);
  state.counters["ref_procs"] = field(reference, &Sample::processes);
}

BENCHMARK(BM_StartupAgainstReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
