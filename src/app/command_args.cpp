/*
 * Reads typed arguments out of a call's payload and words the error when one is absent or of the
 * wrong type. Each reader first goes through find_arg, whose error TRY passes straight on, then
 * checks the JSON type before converting, so no value is coerced: the text "5" is not accepted as
 * a number. Errors from here pass through arg_error, which names the key and the command.
 */
#include "app/command_args.h"

namespace dravik {
namespace {

Error reason(const InvokeMessage& message, std::string_view key, std::string_view why) {
  return Error(arg_error(key, message.command, why));
}

// Unsigned values are read as such because one above INT64_MAX would print as negative if read as
// signed.
std::string integer_text(const Json& value) {
  return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                    : std::to_string(value.get<std::int64_t>());
}

}  // namespace

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key);
  text += "` for command `";
  text.append(command);
  text += "`: ";
  text.append(reason);
  return text;
}

// The pointer leads into the message's own payload, so it is valid only while that message lives
// and its payload is unchanged. Arguments that are not an object, such as an array, end in the
// missing key error.
Result<const Json*> find_arg(const InvokeMessage& message, std::string_view key) {
  if (std::holds_alternative<Bytes>(message.payload)) {
    return reason(message, key,
                  "command " + message.command + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
  }
  const Json& args = std::get<Json>(message.payload);
  if (args.is_object()) {
    auto found = args.find(key);
    if (found != args.end()) return &*found;
  }
  return reason(message, key, "command " + message.command + " missing required key " + std::string(key));
}

Result<std::string> read_text_arg(const InvokeMessage& message, std::string_view key) {
  const Json* value = TRY(find_arg(message, key));
  if (!value->is_string()) {
    return reason(message, key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  }
  return value->get<std::string>();
}

Result<bool> read_bool_arg(const InvokeMessage& message, std::string_view key) {
  const Json* value = TRY(find_arg(message, key));
  if (!value->is_boolean()) {
    return reason(message, key, "invalid type: " + describe_json_value(*value) + ", expected a boolean");
  }
  return value->get<bool>();
}

// The unsigned test comes first because a number may be stored signed or unsigned. A signed value
// is accepted from 0 up; -1 gives "invalid value", while 1.5 is no integer and gives "invalid
// type".
Result<std::uint64_t> read_size_arg(const InvokeMessage& message, std::string_view key) {
  const Json* value = TRY(find_arg(message, key));
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    auto number = value->get<std::int64_t>();
    if (number < 0) {
      return reason(message, key, "invalid value: integer `" + integer_text(*value) + "`, expected usize");
    }
    return static_cast<std::uint64_t>(number);
  }
  return reason(message, key, "invalid type: " + describe_json_value(*value) + ", expected usize");
}

Result<std::int64_t> read_i64_arg(const InvokeMessage& message, std::string_view key) {
  const Json* value = TRY(find_arg(message, key));
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    // The bound is checked before the cast: 9223372036854775807 passes and 9223372036854775808 is
    // refused.
    if (number > static_cast<std::uint64_t>(INT64_MAX)) {
      return reason(message, key, "invalid value: integer `" + integer_text(*value) + "`, expected i64");
    }
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return reason(message, key, "invalid type: " + describe_json_value(*value) + ", expected i64");
}

// Returns a copy, which stays usable after the message is gone.
Result<Json> read_json_arg(const InvokeMessage& message, std::string_view key) {
  const Json* value = TRY(find_arg(message, key));
  return *value;
}

}  // namespace dravik
