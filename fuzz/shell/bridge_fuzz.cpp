// Page messages: reading one never crashes, and whatever is read re-serialises to JSON that
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"
#include "shell/bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = dravik::parse_bridge_message(text);
  if (!message.ok()) return 0;
  const std::string payload = dravik::write_json(message.value().payload);
  auto back = dravik::read_json(payload);
  if (!back.ok() || dravik::write_json(back.value()) != payload) std::abort();
  (void)dravik::event_script(message.value().name, payload);
  return 0;
}
