#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/invoke.h"
#include "core/json.h"
#include "core/result.h"

namespace dravik {

// "invalid args `key` for command `command`: reason".
std::string arg_error(std::string_view key, std::string_view command, std::string_view reason);

// The readers take the key and the call (whose command name goes into the text) and give the
// value or the whole argument error above. null is a value for find_arg and read_json_arg.
Result<const Json*> find_arg(const InvokeMessage& message, std::string_view key);
Result<std::string> read_text_arg(const InvokeMessage& message, std::string_view key);
Result<bool> read_bool_arg(const InvokeMessage& message, std::string_view key);
Result<std::uint64_t> read_size_arg(const InvokeMessage& message, std::string_view key);
Result<std::int64_t> read_i64_arg(const InvokeMessage& message, std::string_view key);
Result<Json> read_json_arg(const InvokeMessage& message, std::string_view key);

// Reads a record argument with its own reader (settings_from_value, the CaptureOptions and
// AiRequest readers); the reader's message becomes the argument error's reason.
template <typename Reader>
auto read_record_arg(const InvokeMessage& message, std::string_view key, Reader&& reader)
    -> std::invoke_result_t<Reader, const Json&> {
  auto found = find_arg(message, key);
  if (!found.ok()) return found.release_error();
  auto record = std::forward<Reader>(reader)(*found.value());
  if (!record.ok()) return Error(arg_error(key, message.command, record.error().message()));
  return record;
}

}  // namespace dravik
