// A call's argument text as the interface would send it, read with every reader: each read
// gives a value or an argument error naming the key and the command, never a crash.
#include <cstdlib>
#include <string_view>

#include "app/command_args.h"
#include "core/settings.h"

namespace {

template <typename T>
void expect_value_or_error(const dravik::Result<T>& result, std::string_view key) {
  if (result.ok()) return;
  const std::string& text = result.error().message();
  std::string prefix = "invalid args `" + std::string(key) + "` for command `fuzz_call`: ";
  if (text.compare(0, prefix.size(), prefix) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = dravik::read_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args.ok()) return 0;
  dravik::InvokeMessage message;
  message.command = "fuzz_call";
  message.payload = args.value();
  std::vector<std::string> keys = {"settings", "id", "lines", "segmentId", "on", "data", ""};
  if (args.value().is_object()) {
    for (const auto& [key, value] : args.value().items()) keys.push_back(key);
  }
  for (const auto& key : keys) {
    expect_value_or_error(dravik::read_text_arg(message, key), key);
    expect_value_or_error(dravik::read_bool_arg(message, key), key);
    expect_value_or_error(dravik::read_size_arg(message, key), key);
    expect_value_or_error(dravik::read_i64_arg(message, key), key);
    expect_value_or_error(dravik::read_json_arg(message, key), key);
    expect_value_or_error(dravik::read_record_arg(message, key, dravik::settings_from_value), key);
  }
  if (message.reply.answered()) std::abort();
  return 0;
}
