/*
 * Starts programs with posix_spawnp and arranges for their exit status to be collected. spawn
 * builds the argument list, environment, redirections and signal state; ChildProcess::start wraps
 * the resulting pid in a handle, while start_detached gives it straight to a reaper thread. In the
 * handle, m_pid above 0 means the child still has to be waited for, and try_wait,
 * terminate_and_wait and moves set it to -1 once that duty has ended or passed on.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/os_error.h"

extern char** environ;

namespace dravik {
namespace {

// Collects a child nobody waits for, off the caller's thread.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      // A signal can interrupt waitpid, so it is repeated; any other failure ends the thread.
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread: the child stays a zombie until the process ends, which beats failing a close.
  }
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                    const ChildOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view variable(*entry);
    // Only the part before '=' is compared, so an option named PATH drops the inherited PATH entry
    // but keeps one named PATHEXT.
    auto name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const auto& [key, value] : options.environment) replaced = replaced || key == name;
    if (!replaced) environment.emplace_back(variable);
  }
  for (const auto& [key, value] : options.environment) environment.push_back(key + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only after the list is complete, since growing the vector could move the
  // strings they point into.
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  SpawnAttributes spawn_attributes;
  if (!options.inherit_stdio) {
    for (int fd : {0, 1, 2}) {
      posix_spawn_file_actions_addopen(&spawn_attributes.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // The child starts with default signal handling and an empty mask whatever this process set.
  sigset_t defaults;
  sigfillset(&defaults);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&spawn_attributes.attributes, &defaults);
  posix_spawnattr_setsigmask(&spawn_attributes.attributes, &empty);
  // The two setters above have no effect unless their flags are set here.
  posix_spawnattr_setflags(&spawn_attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, program.c_str(), &spawn_attributes.actions, &spawn_attributes.attributes,
                             argv.data(), envp.data());
  // posix_spawnp returns its error number instead of setting errno.
  if (error != 0) return Error(os_error_text(error));
  return pid;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                         const ChildOptions& options) {
  return ChildProcess(TRY(spawn(program, args, options)));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far would lose its only handle here, so it goes to the reaper first.
    if (m_pid > 0) reap_in_background(m_pid);
    m_pid = std::exchange(other.m_pid, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) reap_in_background(m_pid);
}

Result<std::optional<int>> ChildProcess::try_wait() {
  if (m_pid <= 0) return Error("the child process has already been waited for");
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(m_pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Error(os_error_text(errno));
  if (result == 0) return std::optional<int>();
  // The pid may be reused once the child is collected, so it must not be waited for or signalled
  // again.
  m_pid = -1;
  if (WIFEXITED(status)) return std::optional<int>(WEXITSTATUS(status));
  // A child ended by SIGKILL, number 9, is reported as 137.
  return std::optional<int>(128 + WTERMSIG(status));
}

Result<void> ChildProcess::terminate_and_wait() {
  if (m_pid <= 0) return {};
  // Taking the pid first means the destructor won't hand it to a reaper too, whichever way this
  // returns.
  pid_t pid = std::exchange(m_pid, -1);
  int kill_error = ::kill(pid, SIGKILL) == 0 ? 0 : errno;
  pid_t result;
  do {
    result = ::waitpid(pid, nullptr, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Error(os_error_text(errno));
  // A failed kill is reported only after the wait; ESRCH doesn't count, as it means there was no
  // process left to kill.
  if (kill_error != 0 && kill_error != ESRCH) return Error(os_error_text(kill_error));
  return {};
}

Result<void> start_detached(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options) {
  reap_in_background(TRY(spawn(program, args, options)));
  return {};
}

}  // namespace dravik
