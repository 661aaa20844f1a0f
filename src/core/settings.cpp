#include "core/settings.h"

#include <array>
#include <variant>

#include "core/file_io.h"

namespace dravik {
namespace {

using MemberPointer = std::variant<std::string Settings::*, bool Settings::*, std::uint8_t Settings::*,
                                   std::uint64_t Settings::*>;

// One row of the table. The variant alternative held by pointer decides which JSON type is
// accepted and how the value is written, so a member of a new type needs a new alternative, a
// Visitor overload and a fitting branch in append_member_value.
struct Member {
  std::string_view name;
  MemberPointer pointer;
};

// Declaration order: the key order of every text written and the element order of arrays.
const std::array<Member, kSettingsMemberCount> kMembers = {{
    {"provider", &Settings::provider},
    {"anthropic_workspace_id", &Settings::anthropic_workspace_id},
    {"openai_fast_model", &Settings::openai_fast_model},
    {"openai_deep_model", &Settings::openai_deep_model},
    {"openai_base_url", &Settings::openai_base_url},
    {"fast_model", &Settings::fast_model},
    {"deep_model", &Settings::deep_model},
    {"fast_effort", &Settings::fast_effort},
    {"deep_effort", &Settings::deep_effort},
    {"response_style", &Settings::response_style},
    {"theme", &Settings::theme},
    {"whisper_model", &Settings::whisper_model},
    {"language", &Settings::language},
    {"capture_mic", &Settings::capture_mic},
    {"capture_system", &Settings::capture_system},
    {"shortcut", &Settings::shortcut},
    {"request_timeout_secs", &Settings::request_timeout_secs},
    {"user_name", &Settings::user_name},
    {"hide_from_capture", &Settings::hide_from_capture},
    {"auto_answer", &Settings::auto_answer},
    {"detect_meetings", &Settings::detect_meetings},
    {"assistant_opacity", &Settings::assistant_opacity},
    {"assistant_font_size", &Settings::assistant_font_size},
    {"show_in_dock", &Settings::show_in_dock},
    {"show_menu_bar_icon", &Settings::show_menu_bar_icon},
    {"assistant_always_on_top", &Settings::assistant_always_on_top},
    {"assistant_all_spaces", &Settings::assistant_all_spaces},
    {"assistant_focus_on_show", &Settings::assistant_focus_on_show},
    {"click_through_shortcut", &Settings::click_through_shortcut},
    {"detect_interval_secs", &Settings::detect_interval_secs},
    {"diagnostic_logging", &Settings::diagnostic_logging},
}};

// Returns null for a name not in the table. Callers take that as an unknown key to be skipped, not
// as an error.
const Member* find_member(std::string_view name) {
  for (const auto& member : kMembers) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

Error invalid_type(const Json& value, std::string_view expected) {
  return Error("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

// The value must already be known to be an integer. Unsigned ones are read as 64-bit unsigned
// because those above INT64_MAX would not fit the signed type.
std::string integer_text(const Json& value) {
  return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                    : std::to_string(value.get<std::int64_t>());
}

// For example, 300 given for an 8-bit member yields "invalid value: integer `300`, expected u8".
Error invalid_value(const Json& value, std::string_view expected) {
  return Error("invalid value: integer `" + integer_text(value) + "`, expected " + std::string(expected));
}

// An integer member: a JSON integer within 0..max, nothing else.
Result<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view name) {
  if (!value.is_number_integer()) return invalid_type(value, name);
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > max) return invalid_value(value, name);
    return number;
  }
  auto number = value.get<std::int64_t>();
  // The sign is tested before the cast: -1 would become 18446744073709551615, which passes the
  // range check when max is UINT64_MAX.
  if (number < 0 || static_cast<std::uint64_t>(number) > max) return invalid_value(value, name);
  return static_cast<std::uint64_t>(number);
}

// Stores one JSON value in the member the row points to. On a mismatch the Error comes back and
// the member keeps its earlier value, because each check returns before the assignment.
Result<void> assign(Settings& settings, const Member& member, const Json& value) {
  struct Visitor {
    Settings& settings;
    const Json& value;
    Result<void> operator()(std::string Settings::*field) const {
      if (!value.is_string()) return invalid_type(value, "a string");
      settings.*field = value.get<std::string>();
      return {};
    }
    Result<void> operator()(bool Settings::*field) const {
      if (!value.is_boolean()) return invalid_type(value, "a boolean");
      settings.*field = value.get<bool>();
      return {};
    }
    Result<void> operator()(std::uint8_t Settings::*field) const {
      // TRY leaves this call operator, not assign itself; std::visit then passes the returned
      // Error on. The narrowing cast loses nothing, as read_unsigned has limited the value to 255.
      settings.*field = static_cast<std::uint8_t>(TRY(read_unsigned(value, 255, "u8")));
      return {};
    }
    Result<void> operator()(std::uint64_t Settings::*field) const {
      settings.*field = TRY(read_unsigned(value, UINT64_MAX, "u64"));
      return {};
    }
  };
  return std::visit(Visitor{settings, value}, member.pointer);
}

void append_member_value(std::string& out, const Settings& settings, const Member& member) {
  std::visit(
      [&](auto field) {
        using T = std::decay_t<decltype(settings.*field)>;
        // The choice is made at compile time, since each branch compiles only for its own member
        // type. The bool branch must come before the numeric one, which would write 1 and 0
        // instead of true and false.
        if constexpr (std::is_same_v<T, std::string>) {
          append_json_string(out, settings.*field);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += (settings.*field) ? "true" : "false";
        } else {
          out += std::to_string(static_cast<std::uint64_t>(settings.*field));
        }
      },
      member.pointer);
}

}  // namespace

Settings default_settings() { return Settings{}; }

// Accepts an object or an array. Members that the input does not mention keep their defaults, so
// an empty object or array gives the plain defaults.
Result<Settings> settings_from_value(const Json& value) {
  Settings settings = default_settings();
  if (value.is_object()) {
    // The object keeps its keys in ascending byte order, so the first failing member in that
    // order decides the message.
    for (const auto& [key, member_value] : value.items()) {
      const Member* member = find_member(key);
      if (!member) continue;
      TRY(assign(settings, *member, member_value));
    }
    return settings;
  }
  if (value.is_array()) {
    std::size_t count = value.size();
    // Elements are matched to members by position, and a short array leaves the remaining members
    // at their defaults.
    for (std::size_t i = 0; i < count && i < kSettingsMemberCount; ++i) {
      TRY(assign(settings, kMembers[i], value[i]));
    }
    // Checked after the elements, so a wrong type among the known positions is reported before the
    // excess length.
    if (count > kSettingsMemberCount) {
      return Error("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return settings;
  }
  return invalid_type(value, "struct Settings");
}

Result<Settings> settings_from_text(std::string_view text) {
  JsonReadOptions options;
  // A member's key may appear once; keys that name no member are skipped, repeated or not.
  options.allow_duplicate = [](std::size_t depth, std::string_view key) {
    // Below depth 1 any key may repeat, as nested objects hold no members. At depth 1 a second
    // "theme" is refused, while a repeated unknown key passes.
    return depth > 1 || find_member(key) == nullptr;
  };
  Json value = TRY(read_json(text, options));
  return settings_from_value(value);
}

// Pretty puts each member on its own line, indented by two spaces; the other layout adds no spaces
// or line breaks between tokens. Neither ends with a newline.
std::string settings_to_json(const Settings& settings, JsonLayout layout) {
  const bool pretty = layout == JsonLayout::Pretty;
  std::string out = pretty ? "{\n" : "{";
  bool first = true;
  for (const auto& member : kMembers) {
    if (!first) out += pretty ? ",\n" : ",";
    first = false;
    if (pretty) out += "  ";
    append_json_string(out, member.name);
    out += pretty ? ": " : ":";
    append_member_value(out, settings, member);
  }
  out += pretty ? "\n}" : "}";
  return out;
}

// Afterwards at least one of the Dock entry and the menu bar icon is on, and the detection
// interval lies within 2 to 60: 0 becomes 2, 3 stays and 90 becomes 60. The reading functions here
// do not call this, so values they return are as written in the input.
void normalize_settings(Settings& settings) {
  if (!settings.show_in_dock) settings.show_menu_bar_icon = true;
  if (settings.detect_interval_secs < 3) settings.detect_interval_secs = 2;
  if (settings.detect_interval_secs > 60) settings.detect_interval_secs = 60;
}

Settings clone_settings(const Settings& settings) { return settings; }

// Falls back to the defaults as a whole: a missing file, broken JSON or a single member of the
// wrong type discards all stored values, and the caller is not told why.
Settings load_settings(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text.ok()) return default_settings();
  auto settings = settings_from_text(text.value());
  if (!settings.ok()) return default_settings();
  return settings.release_value();
}

StartSettings load_settings_at_start(const std::filesystem::path& path, std::int64_t now_ms) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return {default_settings(), ""};
  auto text = read_file(path);
  std::string why;
  if (!text.ok()) {
    why = "it could not be read (" + text.error().message() + ")";
  } else if (auto settings = settings_from_text(text.value()); settings.ok()) {
    return {settings.release_value(), ""};
  } else {
    why = "it is not a settings record (" + settings.error().message() + ")";
  }
  const std::filesystem::path aside = path.string() + ".damaged-" + std::to_string(now_ms);
  std::error_code moved;
  std::filesystem::rename(path, aside, moved);
  const std::string kept =
      moved ? "it stays where it is, as it could not be moved aside (" + moved.message() + ")"
            : "it is kept as " + aside.string();
  return {default_settings(),
          path.string() + " was not used: " + why + "; " + kept + "; the defaults are used."};
}

Result<void> save_settings(const Settings& settings, const std::filesystem::path& path) {
  return write_file_atomically(
      path, settings_to_json(settings, JsonLayout::Pretty), [&](int error_number) {
        return "The settings could not be saved to " + path.string() + ": " +
               os_error_reason(error_number) + ". They stay as they were.";
      });
}

}  // namespace dravik
