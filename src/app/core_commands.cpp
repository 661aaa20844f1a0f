#include <algorithm>

#include "app/app_identity.h"
#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "core/diag_log.h"
#include "core/settings.h"
#include "core/text.h"
#include "desktop/menu_handler.h"
#include "desktop/window_control.h"

namespace dravik {
namespace {

// Upper limit for diag_recent; a larger request is cut to it, not refused.
constexpr std::size_t kMaxRecentLines = 200;
constexpr std::size_t kMaxReportChars = 600;
constexpr std::size_t kMaxReportWindowChars = 16;

// The copy is taken under the lock and turned into JSON after the lock is released.
void settings_get(Shell&, AppState& state, InvokeMessage& message) {
  Settings settings = state.settings.with([](Settings& current) { return clone_settings(current); });
  reply_value(message, settings_to_json(settings, JsonLayout::Compact));
}

// The flags whose changes are written to the log, in the order the lines are written.
struct FlagLabel {
  std::string_view label;
  // A pointer to member, so one loop can compare the same flag in the old and the new record.
  bool Settings::*member;
};
constexpr FlagLabel kLoggedFlags[] = {
    {"show in Dock", &Settings::show_in_dock},
    {"menu bar icon", &Settings::show_menu_bar_icon},
    {"assistant always on top", &Settings::assistant_always_on_top},
    {"assistant on all Spaces", &Settings::assistant_all_spaces},
    {"assistant takes focus", &Settings::assistant_focus_on_show},
    {"call detection", &Settings::detect_meetings},
    {"capture privacy", &Settings::hide_from_capture},
};

// The file is written first: a record that could not be saved is not used, and the side effects
// follow only a successful save.
void settings_set(Shell& shell, AppState& state, InvokeMessage& message) {
  auto read = read_record_arg(message, "settings", settings_from_value);
  if (!read.ok()) return reply_error(message, read.error().message());
  Settings next = read.release_value();
  normalize_settings(next);
  // The new shortcuts are held before anything is stored; a change refused here stores nothing,
  // and one that is not stored after all lets them go again.
  auto shortcuts = ShortcutChange::begin(
      shell, state, state.settings.with([](Settings& current) { return clone_settings(current); }),
      next);
  if (!shortcuts.ok()) return reply_error(message, shortcuts.error().message());
  // Saved first: settings that could not be saved are not used either.
  auto saved = save_settings(next, state.data_dir / kSettingsFileName);
  if (!saved.ok()) return reply_error(message, saved.error().message());
  Settings old = state.settings.exchange(clone_settings(next));

  set_log_enabled(next.diagnostic_logging);
  apply_capture_privacy(shell, next.hide_from_capture);
  if (old.show_in_dock != next.show_in_dock || old.show_menu_bar_icon != next.show_menu_bar_icon) {
    apply_tray_icon_visibility(shell, state, next.show_menu_bar_icon);
  }
  if (old.assistant_always_on_top != next.assistant_always_on_top ||
      old.assistant_all_spaces != next.assistant_all_spaces) {
    apply_always_on_top(shell, next);
  }
  for (const auto& [label, member] : kLoggedFlags) {
    if (old.*member != next.*member) {
      diag_log("setting " + std::string(label) + ": " + (next.*member ? "on" : "off"));
    }
  }
  if (old.detect_interval_secs != next.detect_interval_secs) {
    diag_log("setting call detection interval: " + std::to_string(next.detect_interval_secs) + " s");
  }

  shortcuts.value().commit();
  reply_value(message, settings_to_json(next, JsonLayout::Compact));
}

void claim_auto_answer(Shell&, AppState& state, InvokeMessage& message) {
  auto segment_id = read_i64_arg(message, "segmentId");
  if (!segment_id.ok()) return reply_error(message, segment_id.error().message());
  // Test and insert happen under one lock, so when two windows ask for the same segment, one gets
  // true and the other false. Id 0 gets false.
  bool granted = state.auto_answer_claim.with(
      [&](AutoAnswerClaims& claims) { return claims.claim(segment_id.value()); });
  reply_value(message, granted ? "true" : "false");
}

void diag_recent(Shell&, InvokeMessage& message) {
  auto lines = read_size_arg(message, "lines");
  if (!lines.ok()) return reply_error(message, lines.error().message());
  Json list = Json::array();
  // The count is limited before the tail is read: 5000 lines become 200, and 20 stay 20. The
  // comparison uses 64 bits, so a huge request is not shortened before the limit applies.
  for (auto& line : diag_tail(std::min<std::uint64_t>(lines.value(), kMaxRecentLines))) {
    list.push_back(std::move(line));
  }
  reply_value(message, write_json(list));
}

// Page text reaches one log line: line breaks become spaces and the window label keeps only
// ASCII letters and digits, so a page cannot forge extra lines or labels.
void diag_report(Shell&, InvokeMessage& message) {
  auto window = read_text_arg(message, "window");
  if (!window.ok()) return reply_error(message, window.error().message());
  auto text = read_text_arg(message, "message");
  if (!text.ok()) return reply_error(message, text.error().message());

  std::string flat = text.release_value();
  // Each character is replaced on its own, so a CR LF pair becomes two spaces and the length stays
  // the same.
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::string label;
  for (char c : window.value()) {
    // Other bytes are dropped, not replaced, and only kept ones count towards the 16: "main-2"
    // becomes "main2". A label with nothing to keep is logged as empty parentheses.
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep && label.size() < kMaxReportWindowChars) label += c;
  }
  diag_log("ui error (" + label + "): " + std::string(first_chars(flat, kMaxReportChars)));
  reply_value(message, "null");
}

// The object is assembled by hand, which fixes the member order as version, os, arch; only the
// values go through append_json_string.
void app_info(Shell&, InvokeMessage& message) {
  std::string out = "{\"version\":";
  append_json_string(out, kAppVersion);
  out += ",\"os\":";
  append_json_string(out, kAppOs);
  out += ",\"arch\":";
  append_json_string(out, kAppArch);
  out += '}';
  reply_value(message, out);
}

}  // namespace

void register_core_commands(CommandTable& table) {
  table.add_immediate("settings_get", settings_get);
  table.add_immediate("settings_set", settings_set);
  table.add_immediate("claim_auto_answer", claim_auto_answer);
  table.add_stateless("diag_recent", diag_recent);
  table.add_stateless("diag_report", diag_report);
  table.add_stateless("app_info", app_info);
}

}  // namespace dravik
