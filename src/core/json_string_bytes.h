#pragma once

#include <array>
#include <cstdint>

namespace dravik {

// How the canonical form treats each byte inside a string, shared by the writer and the
// recogniser of its output: 0 stands as it is; 1 is written escaped ('"', '\\', U+0000..U+001F);
// 2 starts a multi-byte UTF-8 sequence that must be checked.
inline constexpr std::array<std::uint8_t, 256> kJsonStringByte = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
  return table;
}();

}  // namespace dravik
