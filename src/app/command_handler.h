#pragma once

#include <memory>

#include "app/dispatcher.h"
#include "shell/invocation.h"

namespace dravik {

// The shell's command handler: turns each call into an InvokeMessage for the dispatcher and
// answers "Command {} not found" for names the dispatcher declines.
CommandHandler make_command_handler(std::shared_ptr<Dispatcher> dispatcher);

}  // namespace dravik
