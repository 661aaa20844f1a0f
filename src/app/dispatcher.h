#pragma once

#include <functional>
#include <memory>

#include "app/command_table.h"
#include "app/invoke.h"
#include "core/runtime.h"

namespace dravik {

class Shell;
struct AppState;

// Every command group of this build (command_groups.h).
CommandTable build_command_table();

// The text the shell answers for a name the table does not hold.
std::string command_not_found_text(std::string_view name);
// The answer of a command that needs AppState before set-up has registered it.
inline constexpr std::string_view kStateNotReadyText = "Dravik is still starting. Try again in a moment.";

// Matches a call's name exactly and runs its command: immediate ones answer before invoke()
// returns, asynchronous ones are started as tasks on `runtime`. Main thread only. `shell`,
// `runtime` and every AppState the lookup gives must outlive the dispatcher's tasks.
class Dispatcher {
 public:
  using StateLookup = std::function<std::shared_ptr<AppState>()>;
  Dispatcher(Shell& shell, CommandTable table, StateLookup state_lookup,
             Runtime& runtime = Runtime::global());

  // False, leaving the message unanswered, for a name the table lacks.
  bool invoke(InvokeMessage& message);

 private:
  Shell& m_shell;
  CommandTable m_table;
  StateLookup m_state_lookup;
  Runtime& m_runtime;
};

}  // namespace dravik
