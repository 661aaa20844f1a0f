#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/invoke.h"
#include "core/runtime.h"

namespace dravik {

class Shell;
struct AppState;

enum class CommandKind { Immediate, Async };

// The kind of each of the interface's 50 commands; nothing for any other name (exact bytes).
std::optional<CommandKind> command_kind(std::string_view name);

// Immediate: runs on the main thread and answers before it returns, or hands its message to a
// worker of the state that answers in order (the store commands).
using ImmediateCommand = std::function<void(Shell&, AppState&, InvokeMessage&)>;
// An immediate command that needs no AppState (usable before set-up).
using StatelessCommand = std::function<void(Shell&, InvokeMessage&)>;
// Asynchronous: a Task started detached on the runtime; it reads its own arguments (with the
// readers of command_args.h) and answers through the message it owns. Shell and AppState
// outlive every task.
using AsyncCommand = std::function<Task(Shell&, AppState&, InvokeMessage)>;

// The commands one build serves. A name the table lacks is answered "Command {} not found".
// Adding a name that is not one of the 50, with the other kind, or twice aborts: a wiring bug.
class CommandTable {
 public:
  struct Entry {
    CommandKind kind;
    ImmediateCommand immediate;
    StatelessCommand stateless;
    AsyncCommand async;
  };

  void add_immediate(std::string_view name, ImmediateCommand command);
  void add_stateless(std::string_view name, StatelessCommand command);
  void add_async(std::string_view name, AsyncCommand command);

  const Entry* find(std::string_view name) const;

 private:
  void add(std::string_view name, CommandKind kind, Entry entry);
  std::map<std::string, Entry, std::less<>> m_entries;
};

}  // namespace dravik
