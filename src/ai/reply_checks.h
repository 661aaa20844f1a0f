#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_records.h"

namespace dravik {

// Readers of replies that are not the expected stream of events: what a success status brought
// instead of an answer, and the text of a failed response that is not the provider's JSON.

// The media type of a Content-Type value in lower case without its parameters; empty for none.
std::string media_type(const std::optional<std::string>& content_type);

// The server behind `url` sent a success status with a body of `media`, not an event stream.
AiError not_an_answer(std::string_view url, std::string_view media);
// The server behind `url` sent an event stream in which no event carried JSON.
AiError no_answer_events(std::string_view url);

// A whole chat.completion object (a server that ignores "stream": true); none when the text is
// not one.
std::optional<AiResult> read_completion(std::string_view body);

// The message of a failed response whose body is not the provider's JSON: the status's reason
// and at most a short excerpt of the body's plain text.
std::string plain_error_text(std::uint16_t status, std::string_view body);

// The message of a redirect, which is never followed: where it pointed (read against the
// request's address) and that the final address belongs in Settings.
std::string redirect_text(std::string_view request_url, const std::optional<std::string>& location);

}  // namespace dravik
