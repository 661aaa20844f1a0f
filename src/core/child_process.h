#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace dravik {

struct ChildOptions {
  // Extra variables on top of the parent's environment (an existing name is replaced).
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard input, output and error go to /dev/null unless this is set.
  bool inherit_stdio = false;
};

// A started child process. Move-only; a handle dropped before the child was waited for hands
// it to a background reaper, so no child is ever left a zombie.
class ChildProcess {
 public:
  // Starts `program` (looked up in PATH when it has no slash) with `args` as separate argument
  // strings; no shell is involved. Does not wait. Error: the operating system's message
  // ("No such file or directory (os error 2)").
  static Result<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                    const ChildOptions& options = {});

  ChildProcess(ChildProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::uint32_t id() const { return static_cast<std::uint32_t>(m_pid); }

  // Without waiting: the exit status once the child has ended (a signal gives 128 + number),
  // nothing while it runs. After it has reported an end the handle is spent.
  Result<std::optional<int>> try_wait();

  // Kills the child and waits for its end. Safe to call when it has already ended.
  Result<void> terminate_and_wait();

 private:
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  pid_t m_pid = -1;
};

// For launchers that never look at the child again (xdg-open): starts it and lets a background
// reaper collect it. Only a failure to start is reported.
Result<void> start_detached(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options = {});

}  // namespace dravik
