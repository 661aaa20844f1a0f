#pragma once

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

// The real program started on a private data folder, its main window shown and its name on the
// bus.
struct RunningProgram : ::testing::Test {
  TempDir home;
  Program program{home.path()};

  void SetUp() override {
    if (!have_services()) GTEST_SKIP() << "desktop services are not running";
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
