#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace dravik {

// The members of one stream event that the folds read, and nothing else. Both providers'
// members share one record; a member counts only when it has the named JSON kind.
struct EventFields {
  std::optional<std::string> type;               // "type"
  std::optional<std::string> delta_type;         // "delta.type"
  std::optional<std::string> delta_text;         // "delta.text"
  std::optional<std::string> delta_stop_reason;  // "delta.stop_reason"
  std::optional<std::int64_t> message_input_tokens, message_cache_read_tokens,
      message_cache_creation_tokens;
  std::optional<std::string> message_model;  // "message.model"
  bool usage_is_object = false;              // "usage"
  std::optional<std::int64_t> usage_output_tokens, usage_prompt_tokens, usage_completion_tokens;
  bool error_is_object = false;  // "error"
  std::optional<std::string> error_type, error_message;
  std::optional<std::string> model;  // "model"
  bool has_first_choice = false;     // "choices" is a non-empty array
  std::optional<std::string> choice_finish_reason,
      choice_content;  // "choices[0].finish_reason", ".delta.content"

  bool operator==(const EventFields&) const = default;
};

// The member `name` of `value`; null when `value` is null, not an object or has no such member.
const Json* json_member(const Json* value, std::string_view name);

// From a parsed value.
EventFields event_fields(const Json& value);

// Straight from the JSON text, without building a tree: none when the text is not one valid
// JSON value (the same texts the strict reader refuses; a repeated key keeps its later value).
std::optional<EventFields> scan_event_fields(std::string_view json);

}  // namespace dravik
