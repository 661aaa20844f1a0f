#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

// A parsed global shortcut: a set of modifiers and one key. "CmdOrCtrl" and "Ctrl" both mean
// Control on this platform, so their parsed forms compare equal.
struct Accelerator {
  enum Modifier : std::uint32_t { shift = 1, control = 2, alt = 4, super = 8 };
  std::uint32_t modifiers = 0;
  std::string key;  // canonical key name, e.g. "Space", "K", "F5", "Comma"
  bool operator==(const Accelerator&) const = default;
};

// Parses "Mod+Mod+Key" (case-insensitive names, white space around parts allowed). Fails with
// a sentence naming the text for an empty text, an unknown name or a missing key.
Result<Accelerator> parse_accelerator(std::string_view text);

enum class ShortcutState { pressed, released };

}  // namespace dravik
