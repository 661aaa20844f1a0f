/*
 * Collects the members of one parsed stream event into a flat EventFields. json_member returns
 * null for anything missing, so lookups chain without checks in between, and text_of and count_of
 * turn null or a wrong JSON kind into an empty optional. The scanner in event_scanner.cpp fills
 * the same record from text and the fuzz target compares the two, so a member added here has to be
 * added there as well.
 */
#include "ai/event_fields.h"

#include <limits>

namespace dravik {
namespace {

std::optional<std::string> text_of(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A whole number written without fraction or exponent, within the signed 64-bit range.
std::optional<std::int64_t> count_of(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    // 9223372036854775808 is one too large and gives none instead of turning negative in the cast.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

const Json* json_member(const Json* value, std::string_view name) {
  if (!value || !value->is_object()) return nullptr;
  auto it = value->find(name);
  // The pointer leads into the caller's tree and is valid only as long as that member is.
  return it == value->end() ? nullptr : &*it;
}

EventFields event_fields(const Json& value) {
  EventFields f;
  f.type = text_of(json_member(&value, "type"));
  f.model = text_of(json_member(&value, "model"));
  const Json* delta = json_member(&value, "delta");
  f.delta_type = text_of(json_member(delta, "type"));
  f.delta_text = text_of(json_member(delta, "text"));
  f.delta_stop_reason = text_of(json_member(delta, "stop_reason"));
  const Json* message = json_member(&value, "message");
  f.message_model = text_of(json_member(message, "model"));
  const Json* message_usage = json_member(message, "usage");
  f.message_input_tokens = count_of(json_member(message_usage, "input_tokens"));
  f.message_cache_read_tokens = count_of(json_member(message_usage, "cache_read_input_tokens"));
  f.message_cache_creation_tokens =
      count_of(json_member(message_usage, "cache_creation_input_tokens"));
  const Json* usage = json_member(&value, "usage");
  // Kept apart from the counts, so that an empty usage object can be told from a missing or null
  // one.
  f.usage_is_object = usage && usage->is_object();
  f.usage_output_tokens = count_of(json_member(usage, "output_tokens"));
  f.usage_prompt_tokens = count_of(json_member(usage, "prompt_tokens"));
  f.usage_completion_tokens = count_of(json_member(usage, "completion_tokens"));
  const Json* error = json_member(&value, "error");
  f.error_is_object = error && error->is_object();
  f.error_type = text_of(json_member(error, "type"));
  f.error_message = text_of(json_member(error, "message"));
  const Json* choices = json_member(&value, "choices");
  if (choices && choices->is_array() && !choices->empty()) {
    // Set whatever the first element is: [null] counts as a choice, with no content and no finish
    // reason.
    f.has_first_choice = true;
    const Json& first = (*choices)[0];
    f.choice_finish_reason = text_of(json_member(&first, "finish_reason"));
    f.choice_content = text_of(json_member(json_member(&first, "delta"), "content"));
  }
  return f;
}

}  // namespace dravik
