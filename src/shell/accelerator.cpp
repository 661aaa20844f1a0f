/*
 * Parses shortcut text such as "Ctrl+Shift+A" into modifier bits plus one canonical key name.
 * parse_accelerator cuts the text at each '+', trims and lowercases the part, and asks
 * modifier_named before key_named. Both lookups compare against lowercase names, so they depend on
 * that step. A part that neither knows ends the parse with an error that quotes the user's own
 * spelling.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace dravik {
namespace {

// Returns a view into the caller's text, empty if it holds only white space. The casts matter
// because isspace is undefined for negative char values.
std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::uint32_t> modifier_named(const std::string& name) {
  // Several spellings share one bit. "cmdorctrl" means control here, while "cmd" alone means
  // super.
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> kModifiers{{
      {"cmdorctrl", Accelerator::control}, {"commandorcontrol", Accelerator::control},
      {"ctrl", Accelerator::control},      {"control", Accelerator::control},
      {"shift", Accelerator::shift},       {"alt", Accelerator::alt},
      {"option", Accelerator::alt},        {"altgr", Accelerator::alt},
      {"super", Accelerator::super},       {"meta", Accelerator::super},
      {"cmd", Accelerator::super},         {"command", Accelerator::super},
  }};
  for (const auto& [text, bit] : kModifiers)
    if (name == text) return bit;
  return std::nullopt;
}

// Canonical names for keys that are not a single letter or digit.
std::optional<std::string> key_named(const std::string& name) {
  // Single characters are settled here and do not reach the tables below, so "f" is the letter and
  // not the start of a function key.
  if (name.size() == 1) {
    char c = name[0];
    if (std::isalnum(static_cast<unsigned char>(c))) return std::string(1, static_cast<char>(std::toupper(c)));
    static constexpr std::array<std::pair<char, std::string_view>, 11> kPunctuation{{
        {',', "Comma"}, {'.', "Period"}, {'/', "Slash"}, {';', "Semicolon"}, {'\'', "Quote"},
        {'[', "BracketLeft"}, {']', "BracketRight"}, {'\\', "Backslash"}, {'-', "Minus"},
        {'=', "Equal"}, {'`', "Backquote"},
    }};
    for (const auto& [ch, canonical] : kPunctuation)
      if (c == ch) return std::string(canonical);
    return std::nullopt;
  }
  // Accepts F1 to F24. "f12" builds 0 * 10 + 1 = 1 and then 1 * 10 + 2 = 12; "f05" becomes "F5"
  // and "f25" is refused.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      number = number * 10 + (name[i] - '0');
    }
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  // Synonyms lead to one name, so "esc" and "escape" give the same key. The word "plus" gives
  // "Equal", and it is needed because the '+' character itself is the separator.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kNamed{{
      {"space", "Space"},       {"enter", "Enter"},         {"return", "Enter"},
      {"tab", "Tab"},           {"escape", "Escape"},       {"esc", "Escape"},
      {"backspace", "Backspace"}, {"delete", "Delete"},     {"del", "Delete"},
      {"insert", "Insert"},     {"home", "Home"},           {"end", "End"},
      {"pageup", "PageUp"},     {"pagedown", "PageDown"},   {"up", "ArrowUp"},
      {"arrowup", "ArrowUp"},   {"down", "ArrowDown"},      {"arrowdown", "ArrowDown"},
      {"left", "ArrowLeft"},    {"arrowleft", "ArrowLeft"}, {"right", "ArrowRight"},
      {"arrowright", "ArrowRight"}, {"comma", "Comma"},     {"period", "Period"},
      {"slash", "Slash"},       {"semicolon", "Semicolon"}, {"minus", "Minus"},
      {"equal", "Equal"},       {"plus", "Equal"},          {"printscreen", "PrintScreen"},
  }};
  for (const auto& [text, canonical] : kNamed)
    if (name == text) return std::string(canonical);
  // Names in the style of "KeyA" and "Digit5" arrive here in lowercase and are reduced to "A" and
  // "5".
  if (name.size() == 4 && name.starts_with("key") && std::isalpha(static_cast<unsigned char>(name[3])))
    return std::string(1, static_cast<char>(std::toupper(name[3])));
  if (name.size() == 6 && name.starts_with("digit") && std::isdigit(static_cast<unsigned char>(name[5])))
    return std::string(1, name[5]);
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  std::string_view rest = trim_ascii(text);
  if (rest.empty()) return make_error("The shortcut is empty.");
  Accelerator parsed;
  bool have_key = false;
  while (true) {
    const std::size_t plus = rest.find('+');
    // substr takes the whole remainder when plus is npos, so the last part needs no special case.
    const std::string_view part = trim_ascii(rest.substr(0, plus));
    // Catches "Ctrl++A" as well as a trailing '+', which leaves an empty rest for one more round.
    if (part.empty()) return make_error("The shortcut " + quoted + " has an empty part.");
    // Nothing may follow the key, so modifiers come first: "Ctrl+A" parses, "A+Ctrl" stops here.
    if (have_key) return make_error("The shortcut " + quoted + " names more than one key.");
    const std::string name = lower(part);
    if (auto bit = modifier_named(name)) {
      // Repeats are harmless: "Ctrl+Control+A" sets the same bit twice.
      parsed.modifiers |= *bit;
    } else if (auto key = key_named(name)) {
      parsed.key = *key;
      have_key = true;
    } else {
      return make_error("The shortcut " + quoted + " has an unknown key \"" + std::string(part) + "\".");
    }
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  // Reached when the text holds modifiers alone, such as "Ctrl+Shift".
  if (!have_key) return make_error("The shortcut " + quoted + " names no key.");
  return parsed;
}

}  // namespace dravik
