/*
 * Collects the command groups into one table and runs the command that a page's call names.
 * invoke() looks the name up, calls a stateless handler with the shell alone, and otherwise
 * fetches AppState first, then either calls an immediate handler directly or hands an asynchronous
 * one to the runtime as a task. False means only that the name is unknown: a missing state or a
 * handler that throws is answered as an error and still returns true.
 */
#include "app/dispatcher.h"

#include <exception>

#include "app/command_groups.h"

namespace dravik {

CommandTable build_command_table() {
  CommandTable table;
  register_core_commands(table);
  register_store_commands(table);
  register_shell_commands(table);
  register_capture_commands(table);
  register_model_commands(table);
  register_file_commands(table);
  register_system_commands(table);
  register_key_commands(table);
  register_ai_commands(table);
  register_link_commands(table);
  register_update_commands(table);
  return table;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(Shell& shell, CommandTable table, StateLookup state_lookup, Runtime& runtime)
    : m_shell(shell), m_table(std::move(table)), m_state_lookup(std::move(state_lookup)), m_runtime(runtime) {}

bool Dispatcher::invoke(InvokeMessage& message) {
  const CommandTable::Entry* entry = m_table.find(message.command);
  if (!entry) return false;
  // Handlers run inside the shell's C callbacks, so nothing may escape them.
  try {
    if (entry->stateless) {
      entry->stateless(m_shell, message);
      return true;
    }
    std::shared_ptr<AppState> state = m_state_lookup ? m_state_lookup() : nullptr;
    if (!state) {
      reply_error(message, kStateNotReadyText);
      return true;
    }
    if (entry->kind == CommandKind::Immediate) {
      entry->immediate(m_shell, *state, message);
    } else {
      // Must be set before the message is moved into the task: the text travels inside the reply
      // channel, so a save_text_file task that ends unanswered replies "Command save_text_file
      // failed".
      message.reply.answer_on_drop("Command " + message.command + " failed");
      m_runtime.spawn(entry->async(m_shell, *state, std::move(message)));
    }
  } catch (const std::exception& e) {
    reply_error(message, "Command " + message.command + " failed: " + e.what());
  } catch (...) {
    reply_error(message, "Command " + message.command + " failed");
  }
  return true;
}

}  // namespace dravik
