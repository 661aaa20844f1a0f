#include "ai/stream_events.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "ai/event_fields.h"
#include "ai/reply_checks.h"
#include "core/text.h"

namespace dravik {
namespace {

const Json* path(const Json& value, std::initializer_list<std::string_view> names) {
  const Json* at = &value;
  for (auto name : names) at = json_member(at, name);
  return at;
}

// The pointer refers into the given value, so it must not outlive it. Null covers both a missing
// member and one that is not a string.
const std::string* string_at(const Json& value, std::initializer_list<std::string_view> names) {
  const Json* at = path(value, names);
  return at && at->is_string() ? at->get_ptr<const std::string*>() : nullptr;
}

// Status 0 stands for an error inside a stream that began with success, which leaves the error
// type to decide the kind.
FoldResult stream_error(const EventFields& event) {
  return {classify_api_error(0, event.error_type.value_or(std::string()),
                             event.error_message.value_or("stream error"), std::nullopt),
          std::nullopt};
}

// Only the first argument is lowered, so the second must already be lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The decimal grammar of a plain floating-point number: digits with an optional point and
// exponent, at least one digit before the exponent.
bool is_decimal_number(std::string_view s) {
  // Accepts "1.", ".5" and "2e3"; rejects ".", "1e" and the empty string.
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Leftover characters fail the test, so "5 s" is not read as 5.
  return i == s.size();
}

}  // namespace

AiError classify_api_error(std::uint16_t status, std::string_view type, std::string message,
                           std::optional<std::uint64_t> retry_secs) {
  if (status == 401 || type == "authentication_error") return AiError::of(AiErrorKind::BadKey);
  // OpenAI's billing refusal comes as a 429 but no wait brings the quota back.
  if (type == "insufficient_quota") return AiError::no_quota(std::move(message));
  if (status == 429 || type == "rate_limit_error") return AiError::rate_limited(retry_secs);
  if (status == 529 || type == "overloaded_error") return AiError::of(AiErrorKind::Overloaded);
  return AiError::api(status, std::move(message));
}

FoldResult fold_anthropic_event(const EventFields& event, AiResult& answer) {
  if (!event.type) return {};
  const std::string& type = *event.type;
  if (type == "content_block_delta") {
    // Deltas of other types add nothing to the visible answer.
    if (event.delta_type != "text_delta") return {};
    std::string piece = event.delta_text.value_or(std::string());
    answer.text += piece;
    return {std::nullopt, std::move(piece)};
  }
  if (type == "message_start") {
    // Anthropic counts cached input apart from input_tokens, so the three are summed: 10 fresh,
    // 200 read and 30 written give 240.
    answer.input_tokens = event.message_input_tokens.value_or(0) +
                          event.message_cache_read_tokens.value_or(0) +
                          event.message_cache_creation_tokens.value_or(0);
    if (event.message_model) answer.model = *event.message_model;
    return {};
  }
  if (type == "message_delta") {
    if (event.delta_stop_reason) answer.stop_reason = *event.delta_stop_reason;
    // Assigned, not added, because each count is already a running total.
    if (event.usage_output_tokens) answer.output_tokens = *event.usage_output_tokens;
    return {};
  }
  if (type == "error") return stream_error(event);
  // Unknown event types are passed over, so new ones do not break the stream.
  return {};
}

FoldResult fold_openai_chunk(const EventFields& chunk, AiResult& answer) {
  if (chunk.error_is_object) return stream_error(chunk);
  // Chunks repeat the model name; the first one is kept.
  if (answer.model.empty() && chunk.model) answer.model = *chunk.model;
  // Usage is read before the choice test, since OpenAI sends it in a last chunk whose choice list
  // is empty.
  if (chunk.usage_is_object) {
    answer.input_tokens = chunk.usage_prompt_tokens.value_or(0);
    answer.output_tokens = chunk.usage_completion_tokens.value_or(0);
  }
  if (!chunk.has_first_choice) return {};
  if (chunk.choice_finish_reason) answer.stop_reason = *chunk.choice_finish_reason;
  // Role and finish chunks carry no text, so they yield no piece to emit.
  if (!chunk.choice_content || chunk.choice_content->empty()) return {};
  answer.text += *chunk.choice_content;
  return {std::nullopt, *chunk.choice_content};
}

FoldResult apply_anthropic_event(const Json& event, AiResult& answer) {
  return fold_anthropic_event(event_fields(event), answer);
}

FoldResult apply_openai_chunk(const Json& chunk, AiResult& answer) {
  return fold_openai_chunk(event_fields(chunk), answer);
}

AiError api_error_from_response(std::uint16_t status, const std::optional<std::string>& retry_after,
                                std::string_view body) {
  std::optional<std::uint64_t> seconds =
      retry_after ? parse_retry_after(*retry_after) : std::nullopt;
  std::string text = utf8_lossy(body);
  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  Json parsed = read_json(text, options).value_or(Json());
  const std::string* message = string_at(parsed, {"error", "message"});
  const std::string* type = string_at(parsed, {"error", "type"});
  const std::string* code = string_at(parsed, {"error", "code"});
  std::string_view kind = type ? std::string_view(*type) : std::string_view();
  if (code && *code == "insufficient_quota") kind = *code;
  return classify_api_error(status, kind, message ? *message : plain_error_text(status, text),
                            seconds);
}

// "1.2" gives 2, "+5" gives 5 and "-3" gives 0.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    // Control characters other than tab, and bytes outside ASCII, make the value unusable.
    if (!(b == '\t' || (b >= 32 && b <= 126))) return std::nullopt;
  }
  bool negative = false;
  std::string_view rest = value;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  double number;
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
    number = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(rest, "nan")) {
    return 0;
  } else {
    // The sign is already removed, and from_chars would take another minus, so this check is what
    // rejects "+-5".
    if (!is_decimal_number(rest)) return std::nullopt;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // from_chars leaves the number unset in this case, so it must be assigned here: "1e999"
    // becomes infinity and "1e-999" zero.
    if (ec == std::errc::result_out_of_range) {
      // Too large reads as infinity, too small as zero.
      bool tiny = rest.find_first_of("eE") != std::string_view::npos &&
                  rest.find('-', rest.find_first_of("eE")) != std::string_view::npos;
      number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != rest.data() + rest.size()) {
      return std::nullopt;
    }
  }
  if (negative) number = -number;
  // Rounding up avoids retrying too early; -0.5 becomes negative zero and falls to the next test.
  number = std::ceil(number);
  if (!(number > 0)) return 0;
  // As a double this literal is 2 to the 64th, the first value that does not fit. Converting it,
  // or infinity, would be undefined behaviour.
  if (number >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(number);
}

}  // namespace dravik
