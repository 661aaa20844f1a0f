#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace dravik {

// What the interface asks for: the argument "request" of "ai_stream".
struct AiRequest {
  std::string request_id;
  std::string tier;
  std::optional<std::string> system;
  Json messages;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::string> purpose;
  std::optional<std::string> image_jpeg;
  std::optional<std::vector<std::string>> images;
};

// The finished answer, the reply of "ai_stream".
struct AiResult {
  std::string text;
  std::string model;
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::string stop_reason;
};

// One piece of a streaming answer, the payload of "ai:delta".
struct AiDelta {
  std::string request_id;
  std::string text;
};

enum class AiErrorKind {
  NoKey,
  BadKey,
  RateLimited,
  Overloaded,
  Timeout,
  Cancelled,
  Refused,
  NoModel,
  KeyUnreadable,
  Api,
  Network,
  NoQuota,   // the account's billing quota is used up: waiting does not help
  NotAnswer  // a success status whose body is no answer; `text` is the whole sentence
};

// Why a request failed. Only message() leaves the host.
struct AiError {
  AiErrorKind kind = AiErrorKind::Network;
  std::optional<std::uint64_t> retry_after_secs;  // RateLimited only
  std::uint16_t status = 0;                       // Api only; 0 for an error inside a stream
  std::string text;  // NoModel, KeyUnreadable, Api, Network, NotAnswer; NoQuota: the provider's message

  static AiError of(AiErrorKind kind) { return AiError{kind, std::nullopt, 0, {}}; }
  static AiError rate_limited(std::optional<std::uint64_t> secs) {
    return AiError{AiErrorKind::RateLimited, secs, 0, {}};
  }
  static AiError api(std::uint16_t status, std::string message) {
    return AiError{AiErrorKind::Api, std::nullopt, status, std::move(message)};
  }
  static AiError network(std::string text) {
    return AiError{AiErrorKind::Network, std::nullopt, 0, std::move(text)};
  }
  static AiError no_quota(std::string message) {
    return AiError{AiErrorKind::NoQuota, std::nullopt, 0, std::move(message)};
  }
  static AiError not_answer(std::string sentence) {
    return AiError{AiErrorKind::NotAnswer, std::nullopt, 0, std::move(sentence)};
  }
  // The keyring could not give the key: its sentence, as it is.
  static AiError key_unreadable(std::string sentence) {
    return AiError{AiErrorKind::KeyUnreadable, std::nullopt, 0, std::move(sentence)};
  }
  static AiError no_model() {
    return AiError{AiErrorKind::NoModel, std::nullopt, 0,
                   "No model name is set for this provider. Add one in Settings."};
  }

  std::string message() const;
  bool operator==(const AiError&) const = default;
};

// Reads the "request" argument, object or eight-element array form. The error is the reader's
// reason text ("missing field `tier`", "invalid value: integer `-1`, expected u32", ...).
Result<AiRequest> ai_request_from_value(const Json& value);

std::string ai_result_to_json(const AiResult& result);
std::string ai_delta_to_json(const AiDelta& delta);

}  // namespace dravik
