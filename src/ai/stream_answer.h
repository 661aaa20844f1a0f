#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ai/ai_records.h"
#include "ai/provider_request.h"
#include "core/settings.h"
#include "net/http_client.h"

namespace dravik {

using AiOutcome = std::variant<AiResult, AiError>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// What one answer needs of the application. Every function is called on the answering thread.
struct AnswerServices {
  std::function<Settings()> settings;                                              // a copy
  // None: no key. An error: the keyring's sentence (locked, unavailable), which the answer gives.
  std::function<Result<std::optional<std::string>>(const std::string& provider)> api_key;
  // Stores a new flag under the id (replacing one stored there); forgets the id again.
  std::function<CancelFlag(const std::string& request_id)> register_request;
  std::function<void(const std::string& request_id)> unregister_request;
  std::function<void(const AiDelta&)> emit_delta;
  // Failures are the caller's to ignore.
  std::function<void(const std::string& model, std::int64_t input_tokens,
                     std::int64_t output_tokens, const std::string& purpose)>
      record_usage;
};

struct AnswerClientOptions {
  std::string anthropic_base{kAnthropicBaseUrl};
  // Waits between attempts, returning early once `cancelled` is set; tests record instead.
  std::function<void(std::chrono::seconds, const std::atomic<bool>& cancelled)> sleep;
  // The length of one second of the request time-out; tests shorten it.
  std::chrono::milliseconds time_out_second{1000};
  // Bound on the body of a response with a failed status.
  std::size_t error_body_cap = 1u << 20;
  // Bound on a whole answer sent as one JSON object instead of a stream.
  std::size_t json_answer_cap = 16u << 20;
};

// Streams answers over the shared client. Holds no state between answers; safe to use from
// several threads at once. A cancel ends every wait of a request (for the head, a chunk, an
// error body, before a retry) within a fraction of a second.
class AnswerClient {
 public:
  AnswerClient(std::shared_ptr<HttpClient> http, AnswerClientOptions options);

  // One request, up to three attempts, blocking the calling thread until the outcome.
  AiOutcome stream_answer(AnswerServices& services, AiRequest request) const;

 private:
  struct Attempt;
  AiOutcome attempt_loop(AnswerServices& services, const AiRequest& request,
                         const ProviderRequest& provider, std::chrono::milliseconds time_out,
                         const std::atomic<bool>& cancelled) const;
  AiError failed_response(HttpTransfer& transfer, const HttpHead& head, const std::string& url,
                          std::chrono::milliseconds time_out,
                          const std::atomic<bool>& cancelled) const;
  AiOutcome stream_body(AnswerServices& services, const AiRequest& request,
                        const ProviderRequest& provider, HttpTransfer& transfer,
                        const HttpHead& head, std::chrono::milliseconds time_out,
                        const std::atomic<bool>& cancelled) const;

  std::shared_ptr<HttpClient> m_http;
  AnswerClientOptions m_options;
};

// request_timeout_secs held within 10..600.
std::uint64_t answer_time_out_secs(std::uint64_t request_timeout_secs);

}  // namespace dravik
