// The whole program at rest: PSS of every process once started with the main window only and
// then with both windows, and the CPU time of all of them over idle seconds that follow, for
// Dravik, for the bare reference loading the same page and, when given, for another build of
// Dravik (the one before a change, say). The programs start in turn within each run, the order
// rotating, so a busy moment on a shared machine lands on all; the figures are medians.
// Usage: bench_shell_footprint [--runs=N] [--idle=SECONDS] [--baseline=PROGRAM]
// Needs an X server with a window manager (scripts/services/start) and xdotool.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_probe.h"

namespace {

using namespace dravik::bench;
using Clock = std::chrono::steady_clock;

// Starts each program in turn on a real X display, waits for its windows to be painted, and reads
// memory and CPU time from its process tree. main fixes the list of programs and rotates their
// order; run_once takes one program from start to kill and returns a Sample; report reduces the
// samples of a program to medians. Programs run strictly one after another, which matters because
// windows are found by title and the shortcut is sent to the display, not to a process.
enum class SecondWindow { shortcut, signal };

struct Program {
  std::string label;
  std::string path;
  SecondWindow second;
};

// Memory figures are in MB. `ok` is set last, once both windows have been painted and the idle
// period measured, so a run that stopped halfway stays out of the medians.
struct Sample {
  bool ok = false;
  double main_pss = 0;
  double both_pss = 0;
  double both_rss = 0;
  double main_own = 0;
  double both_own = 0;
  std::map<std::string, double> both_by_process;  // host, web, network
  double idle_cpu_percent = 0;
};

struct Options {
  int runs = 3;
  int idle_seconds = 60;
  std::string baseline;
};

// Polls every 50 ms until a window with this title exists and has been painted. Returns false when
// the limit passes, which leaves the sample not ok.
bool wait_painted(Display* display, const char* title, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const Window window = find_titled(display, DefaultRootWindow(display), title);
    if (window && painted(display, window)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string role_of(pid_t pid, pid_t root) {
  if (pid == root) return "host";
  const std::string name = process_name(pid);
  // Linux keeps at most 15 characters of a process's short name, so the prefixes are cut to that
  // length: "WebKitWebProcess" has 16.
  if (name.rfind("WebKitWebProces", 0) == 0) return "web";
  if (name.rfind("WebKitNetworkPr", 0) == 0) return "network";
  return name;
}

void open_second_window(const Program& program, pid_t pid) {
  if (program.second == SecondWindow::signal) {
    ::kill(pid, SIGUSR1);
    return;
  }
  // The program's own shortcut for the floating assistant, pressed as a person would.
  const pid_t child = ::fork();
  // If xdotool cannot be started, _exit ends the child without flushing stdio buffers or running
  // exit handlers copied from the parent.
  if (child == 0) {
    ::execlp("xdotool", "xdotool", "key", "ctrl+shift+space", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::waitpid(child, nullptr, 0);
}

Sample run_once(Display* display, const Program& program, const Options& options) {
  Sample sample;
  // A writable array, because mkdtemp replaces the X's in place.
  char data_home[] = "/tmp/dravik-bench-XXXXXX";
  if (!::mkdtemp(data_home)) return sample;
  const pid_t pid = ::fork();
  // The variable is set in the child alone. A new, empty data directory gives every run the same
  // starting point, with nothing left from the one before.
  if (pid == 0) {
    ::setenv("XDG_DATA_HOME", data_home, 1);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto settle = std::chrono::seconds(5);
  if (wait_painted(display, "Dravik", std::chrono::seconds(30))) {
    // Painting marks the first content, not the end of start-up, so memory is read after a further
    // pause.
    std::this_thread::sleep_for(settle);
    const std::vector<pid_t> first = process_tree(pid);
    sample.main_pss = static_cast<double>(sum_field(first, "Pss")) / 1024.0;
    sample.main_own = own_pss_kb(first) / 1024.0;
    open_second_window(program, pid);
    if (wait_painted(display, "Dravik Assistant", std::chrono::seconds(30))) {
      std::this_thread::sleep_for(settle);
      // The tree is read again, as the second window may have brought new processes.
      const std::vector<pid_t> tree = process_tree(pid);
      for (pid_t member : tree) {
        const double pss = static_cast<double>(rollup_field(member, "Pss")) / 1024.0;
        // Added rather than assigned: several web processes share the one "web" entry.
        sample.both_by_process[role_of(member, pid)] += pss;
        sample.both_pss += pss;
      }
      sample.both_rss = static_cast<double>(sum_field(tree, "Rss")) / 1024.0;
      sample.both_own = own_pss_kb(tree) / 1024.0;
      long before = 0, after = 0;
      // Ticks are counted since each process started, so idle use is the difference between two
      // readings of the same list.
      for (pid_t member : tree) before += cpu_ticks(member);
      std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
      for (pid_t member : tree) after += cpu_ticks(member);
      const double seconds =
          static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
      // One fully busy core is 100 %. At 100 ticks a second, 18 ticks over 60 s are 0.18 s, or 0.3
      // %.
      sample.idle_cpu_percent = 100.0 * seconds / options.idle_seconds;
      sample.ok = true;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // web processes follow their host
  // Removed after the host has been reaped and the others have had time to leave, so the directory
  // is no longer in use.
  std::filesystem::remove_all(data_home);
  return sample;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // rfind from position 0 tests for a prefix. atoi yields 0 for text that is not a number, and
    // max raises that to 1, so "--runs=x" means one run.
    if (arg.rfind("--runs=", 0) == 0)
      options.runs = std::max(1, std::atoi(arg.c_str() + 7));
    else if (arg.rfind("--idle=", 0) == 0)
      options.idle_seconds = std::max(1, std::atoi(arg.c_str() + 7));
    else if (arg.rfind("--baseline=", 0) == 0)
      options.baseline = arg.substr(11);
    else
      std::fprintf(stderr, "ignored argument %s\n", arg.c_str());
  }
  return options;
}

// Takes any figure that can be computed from a Sample and leaves out failed runs. If none
// succeeded, median receives an empty list.
template <typename F>
double median_of(const std::vector<Sample>& samples, F value) {
  std::vector<double> values;
  for (const Sample& sample : samples)
    if (sample.ok) values.push_back(value(sample));
  return median(values);
}

void report(const Program& program, const std::vector<Sample>& samples) {
  int ok = 0;
  for (const Sample& sample : samples) ok += sample.ok;
  auto part = [&](const char* role) {
    return median_of(samples, [role](const Sample& s) {
      // find, since operator[] is not available on a const map; a role absent from a run counts as
      // 0.
      auto found = s.both_by_process.find(role);
      return found == s.both_by_process.end() ? 0.0 : found->second;
    });
  };
  auto of = [&](double Sample::*member) {
    return median_of(samples, [member](const Sample& s) { return s.*member; });
  };
  std::printf(
      "%-10s %5.1f MB %5.1f MB  %5.1f MB %5.1f MB (host %5.1f, web %5.1f, network %4.1f; RSS "
      "%5.1f)  %5.2f %%  %d/%zu\n",
      program.label.c_str(), of(&Sample::main_pss), of(&Sample::main_own), of(&Sample::both_pss),
      of(&Sample::both_own), part("host"), part("web"), part("network"), of(&Sample::both_rss),
      of(&Sample::idle_cpu_percent), ok, samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  // A window can vanish between being listed and being queried, and Xlib's default handler would
  // end the program on such an error.
  XSetErrorHandler(ignore_x_errors);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display: start scripts/services/start and source its env first\n");
    return 1;
  }
  std::vector<Program> programs{{"dravik", DRAVIK_PROGRAM, SecondWindow::shortcut},
                                {"reference", DRAVIK_MINIMAL_PROGRAM, SecondWindow::signal}};
  if (!options.baseline.empty())
    programs.push_back({"baseline", options.baseline, SecondWindow::shortcut});
  std::vector<std::vector<Sample>> samples(programs.size());
  for (int run = 0; run < options.runs; ++run) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      // With three programs, run 0 goes 0, 1, 2 and run 1 goes 1, 2, 0. Samples are filed under
      // the program's own index, so the order does not affect the report.
      const std::size_t which = (k + static_cast<std::size_t>(run)) % programs.size();
      samples[which].push_back(run_once(display, programs[which], options));
      std::fprintf(stderr, "run %d: %s done\n", run + 1, programs[which].label.c_str());
    }
  }
  XCloseDisplay(display);
  std::printf(
      "medians of %d runs; PSS after start, then CPU of all processes over %d idle s with both "
      "windows\n",
      options.runs, options.idle_seconds);
  std::printf(
      "PSS is the kernel's (it falls when other programs share the libraries); own counts only the "
      "program's\n"
      "processes as sharers (steady on a shared machine; needs root)\n");
  std::printf("%-10s %-17s %-71s %-8s %s\n", "program", "main: PSS, own",
              "both windows: PSS, own (kernel PSS per process)", "idle CPU", "runs");
  for (std::size_t k = 0; k < programs.size(); ++k) report(programs[k], samples[k]);
  // Printed for the reader to compare; the exit code does not depend on them.
  std::printf("targets: both windows at most 200 MB PSS; idle CPU at most 0.3 %% of one core\n");
  return 0;
}
