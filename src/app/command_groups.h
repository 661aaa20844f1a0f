#pragma once

namespace dravik {

class CommandTable;

// Each subsystem adds its commands to the table; build_command_table (dispatcher.h) calls every
// function of this list. A new group: declare it here and add one line there.
void register_core_commands(CommandTable& table);
void register_store_commands(CommandTable& table);
void register_shell_commands(CommandTable& table);
void register_capture_commands(CommandTable& table);
void register_model_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_system_commands(CommandTable& table);
void register_key_commands(CommandTable& table);
void register_ai_commands(CommandTable& table);
void register_link_commands(CommandTable& table);
void register_update_commands(CommandTable& table);

}  // namespace dravik
