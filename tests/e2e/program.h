#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace dravik::testing {

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// True when the desktop services run; fails instead of skipping when they are required.
inline bool have_services() {
  const char* display = std::getenv("DISPLAY");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const bool present = display && *display && bus && *bus;
  const char* required = std::getenv("DRAVIK_REQUIRE_SERVICES");
  if (!present && required && std::string(required) == "1")
    ADD_FAILURE() << "DISPLAY or DBUS_SESSION_BUS_ADDRESS missing but DRAVIK_REQUIRE_SERVICES=1";
  return present;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A test tool (built beside the tests) that prints `ready` once it holds what it holds, and lets
// go when its standard input closes: the tray host, another program's key grab.
class HeldTool {
 public:
  HeldTool(const std::string& tool, const std::vector<std::string>& args,
           const std::string& ready) {
    int to_child[2], from_child[2];
    // Close-on-exec, so that a program started later does not keep the tool's input open.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      ::close(to_child[1]);
      ::close(from_child[0]);
      const std::string path = std::string(DRAVIK_TEST_TOOLS) + "/" + tool;
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    m_input = to_child[1];
    std::string said;
    char c = 0;
    while (said.find(ready) == std::string::npos && ::read(from_child[0], &c, 1) == 1) said += c;
    ::close(from_child[0]);
    m_ready = said.find(ready) != std::string::npos;
  }
  ~HeldTool() {
    if (m_input >= 0) ::close(m_input);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  HeldTool(const HeldTool&) = delete;
  HeldTool& operator=(const HeldTool&) = delete;
  bool ready() const { return m_ready; }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  bool m_ready = false;
};

// The tray host of a desktop's panel, on the test session bus while it lives.
inline std::unique_ptr<HeldTool> start_tray_host() {
  auto host =
      std::make_unique<HeldTool>("status_notifier_watcher", std::vector<std::string>{}, "watching");
  EXPECT_TRUE(host->ready()) << "the test tray host did not start";
  return host;
}

// The real program (the build's, unless another copy is named), started in its own data folder
// with its standard error kept in a file.
class Program {
 public:
  explicit Program(const std::filesystem::path& data_home, std::filesystem::path program = DRAVIK_PROGRAM)
      : m_data_home(data_home), m_program(std::move(program)) {}
  ~Program() { stop(); }

  void start(std::vector<std::string> args = {}) {
    // Numbered across programs, since two may share a data folder.
    m_log = m_data_home / ("stderr-" + std::to_string(++s_starts) + ".log");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
      for (const auto& [name, value] : m_env) ::setenv(name.c_str(), value.c_str(), 1);
      std::FILE* log = std::fopen(m_log.c_str(), "w");
      if (log) ::dup2(::fileno(log), STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(m_program.c_str())};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(m_program.c_str(), argv.data());
      ::_exit(127);
    }
  }

  // The exit status, once the process has ended within the time; none otherwise.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    std::optional<int> status;
    eventually(
        [&] {
          int raw = 0;
          if (::waitpid(m_pid, &raw, WNOHANG) == m_pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            m_pid = -1;
          }
          return status.has_value();
        },
        limit);
    return status;
  }

  bool running() const { return m_pid > 0 && ::kill(m_pid, 0) == 0; }

  // A variable for the next starts, beside XDG_DATA_HOME.
  void set_env(std::string name, std::string value) { m_env.emplace_back(std::move(name), std::move(value)); }

  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    if (!wait_exit(std::chrono::seconds(3))) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  pid_t pid() const { return m_pid; }

  std::string log() const { return file_text(m_log); }

  std::filesystem::path data_dir() const { return m_data_home / "com.dravik.app"; }

  // The X window id of this process's visible window with exactly this title, or empty. Found by
  // the process, so a window another test's program still shows is never taken for it.
  std::string window(const std::string& title) const { return first_window(title, "--onlyvisible "); }
  // The same, shown or hidden.
  std::string any_window(const std::string& title) const { return first_window(title, ""); }
  // This process's visible main window, or empty.
  std::string main_window() const { return window("Dravik"); }

  // The program's unique name on the session bus.
  std::string bus_name() const {
    const std::string names = run_command(
        "gdbus call --session --dest org.freedesktop.DBus --object-path / --method org.freedesktop.DBus.ListNames");
    std::size_t at = 0;
    while ((at = names.find("':", at)) != std::string::npos) {
      const std::size_t end = names.find('\'', at + 1);
      const std::string name = names.substr(at + 1, end - at - 1);
      at = end;
      const std::string owner = run_command(
          "gdbus call --session --dest org.freedesktop.DBus --object-path / --method "
          "org.freedesktop.DBus.GetConnectionUnixProcessID " + name);
      if (owner == "(uint32 " + std::to_string(m_pid) + ",)") return name;
    }
    return {};
  }

 private:
  std::string first_window(const std::string& title, const std::string& only) const {
    if (m_pid <= 0) return {};
    const std::string ids = run_command("xdotool search --all " + only + "--pid " + std::to_string(m_pid) +
                                        " --name '^" + title + "$'");
    return ids.substr(0, ids.find('\n'));
  }

  std::filesystem::path m_data_home;
  std::filesystem::path m_program;
  std::filesystem::path m_log;
  std::vector<std::pair<std::string, std::string>> m_env;
  pid_t m_pid = -1;
  inline static int s_starts = 0;
};

// The real program started on a private data folder, with a tray host on the bus (as on a desktop
// with a panel), its main window shown and its name on the bus.
struct RunningProgram : ::testing::Test {
  TempDir home;
  Program program{home.path()};
  std::unique_ptr<HeldTool> tray_host;

  // Set before SetUp to start where no tray host is.
  bool with_tray_host = true;

  void SetUp() override {
    if (!have_services()) GTEST_SKIP() << "desktop services are not running";
    if (with_tray_host) tray_host = start_tray_host();
    program.start();
    ASSERT_TRUE(eventually([&] { return !program.main_window().empty(); })) << program.log();
    ASSERT_TRUE(eventually([&] { return !program.bus_name().empty(); })) << program.log();
  }

  // The id of the program's visible window with this title, waited for: a search can come back
  // empty for a moment while other windows come and go.
  std::string shown_window(const std::string& title = "Dravik") {
    std::string id;
    EXPECT_TRUE(eventually([&] { return !(id = program.window(title)).empty(); })) << title;
    return id;
  }

  // Closes the window as its title bar's close button does; the window manager closes only
  // windows it already manages.
  static void close_from_window_manager(const std::string& window) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%08lx", std::stoul(window));
    ASSERT_TRUE(eventually([&] { return run_command("wmctrl -l").find(hex) != std::string::npos; }));
    run_command("wmctrl -i -c " + window);
  }
};

}  // namespace dravik::testing
