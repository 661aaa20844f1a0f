#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_records.h"
#include "ai/event_fields.h"
#include "core/json.h"

namespace dravik {

// The outcome of folding one stream event into the answer: an error, or success with an
// optional new piece of text (which may be empty).
struct FoldResult {
  std::optional<AiError> error;
  std::optional<std::string> piece;
};

FoldResult apply_anthropic_event(const Json& event, AiResult& answer);
FoldResult apply_openai_chunk(const Json& chunk, AiResult& answer);
// The same folds on the members already taken out of the event.
FoldResult fold_anthropic_event(const EventFields& event, AiResult& answer);
FoldResult fold_openai_chunk(const EventFields& chunk, AiResult& answer);

AiError classify_api_error(std::uint16_t status, std::string_view type, std::string message,
                           std::optional<std::uint64_t> retry_secs);

// A response with a failed status, read whole (the caller bounds the body).
AiError api_error_from_response(std::uint16_t status, const std::optional<std::string>& retry_after,
                                std::string_view body);

// Seconds to wait from a "retry-after" value given in seconds (fractions round up); none for an
// HTTP date or anything else that is not a plain number.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

}  // namespace dravik
