#include "app/command_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dravik {
namespace {

using Kind = CommandKind;

// The interface's whole command set; a build serves the subset whose subsystems exist.
constexpr std::array<std::pair<std::string_view, Kind>, 50> kCommands = {{
    {"settings_get", Kind::Immediate},
    {"settings_set", Kind::Immediate},
    {"key_status", Kind::Async},
    {"key_hint", Kind::Async},
    {"key_set", Kind::Async},
    {"key_delete", Kind::Async},
    {"ai_stream", Kind::Async},
    {"claim_auto_answer", Kind::Immediate},
    {"ai_cancel", Kind::Immediate},
    {"doc_put", Kind::Immediate},
    {"doc_get", Kind::Immediate},
    {"doc_list", Kind::Immediate},
    {"doc_search", Kind::Immediate},
    {"doc_delete", Kind::Immediate},
    {"conversation_append", Kind::Immediate},
    {"seg_list", Kind::Immediate},
    {"seg_search", Kind::Immediate},
    {"seg_search_folded", Kind::Immediate},
    {"seg_bookmark", Kind::Immediate},
    {"meeting_delete", Kind::Immediate},
    {"usage_summary", Kind::Immediate},
    {"wipe_all_data", Kind::Immediate},
    {"model_list", Kind::Immediate},
    {"model_download", Kind::Async},
    {"model_download_cancel", Kind::Immediate},
    {"model_delete", Kind::Immediate},
    {"capture_start", Kind::Async},
    {"capture_stop", Kind::Async},
    {"capture_status", Kind::Immediate},
    {"screenshot_capture", Kind::Async},
    {"pick_and_extract", Kind::Async},
    {"save_text_file", Kind::Async},
    {"tts_speak", Kind::Async},
    {"tts_stop", Kind::Immediate},
    {"toggle_assistant", Kind::Immediate},
    {"show_main", Kind::Immediate},
    {"app_quit", Kind::Immediate},
    {"desktop_status", Kind::Immediate},
    {"open_privacy_settings", Kind::Immediate},
    {"resource_snapshot", Kind::Immediate},
    {"sharing_status", Kind::Async},
    {"assistant_click_through_set", Kind::Immediate},
    {"assistant_click_through_get", Kind::Immediate},
    {"assistant_reset_position", Kind::Immediate},
    {"diag_recent", Kind::Immediate},
    {"diag_report", Kind::Immediate},
    {"open_logs_folder", Kind::Immediate},
    {"open_link", Kind::Immediate},
    {"app_info", Kind::Immediate},
    {"update_check", Kind::Async},
}};

// The precision in %.*s is needed because a string_view need not end in a zero byte. Being
// noreturn, this lets callers go on as if their check had passed.
[[noreturn]] void wiring_bug(std::string_view name, const char* what) {
  std::fprintf(stderr, "command table: %.*s %s\n", static_cast<int>(name.size()), name.data(), what);
  std::abort();
}

}  // namespace

// A linear scan over the short list; the match is exact, so "AI_stream" gives nothing.
std::optional<CommandKind> command_kind(std::string_view name) {
  for (const auto& [command, kind] : kCommands) {
    if (command == name) return kind;
  }
  return std::nullopt;
}

void CommandTable::add(std::string_view name, CommandKind kind, Entry entry) {
  // The order matters: the optional may be dereferenced for the kind check only once the name is
  // known to be listed.
  auto expected = command_kind(name);
  if (!expected) wiring_bug(name, "is not a command of the interface");
  if (*expected != kind) wiring_bug(name, "is registered with the wrong kind");
  // emplace does not overwrite an existing entry; its false result is what reveals the second
  // registration.
  if (!m_entries.emplace(std::string(name), std::move(entry)).second) wiring_bug(name, "is registered twice");
}

// The kind is given twice: once for the check in add, and once in the entry, where it tells a
// reader which of the three callables is set. The other two stay empty, and calling an empty
// std::function throws.
void CommandTable::add_immediate(std::string_view name, ImmediateCommand command) {
  add(name, CommandKind::Immediate, Entry{CommandKind::Immediate, std::move(command), {}, {}});
}

void CommandTable::add_stateless(std::string_view name, StatelessCommand command) {
  // Stateless commands count as Immediate in the list, so only the filled callable sets them apart
  // from add_immediate.
  add(name, CommandKind::Immediate, Entry{CommandKind::Immediate, {}, std::move(command), {}});
}

void CommandTable::add_async(std::string_view name, AsyncCommand command) {
  add(name, CommandKind::Async, Entry{CommandKind::Async, {}, {}, std::move(command)});
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer stays valid when more commands are added, since map nodes do not move.
const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto found = m_entries.find(name);
  return found == m_entries.end() ? nullptr : &found->second;
}

}  // namespace dravik
