// The strict reader and the canonical writer: whatever is accepted is written as text that
// reads back to the same value and is its own canonical form. The canonical recogniser says yes
// exactly for the texts that the two leave unchanged.
#include <cstdlib>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = dravik::read_json(text);
  const bool unchanged = value.ok() && dravik::write_json(value.value()) == text;
  if (dravik::is_canonical_json(text) != unchanged) std::abort();
  if (!value.ok()) return 0;
  std::string canonical = dravik::write_json(value.value());
  if (!dravik::is_canonical_json(canonical)) std::abort();
  auto again = dravik::read_json(canonical);
  if (!again.ok() || dravik::write_json(again.value()) != canonical) std::abort();
  auto pretty = dravik::read_json(dravik::write_json_pretty(value.value()));
  if (!pretty.ok() || dravik::write_json(pretty.value()) != canonical) std::abort();
  (void)dravik::describe_json_value(value.value());
  return 0;
}
