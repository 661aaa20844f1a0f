#include "ai/stream_answer.h"

#include <algorithm>
#include <thread>

#include "ai/sse_parser.h"
#include "ai/stream_events.h"
#include "core/text.h"
#include "net/url_policy.h"

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

bool retryable(const AiError& error) {
  switch (error.kind) {
    case AiErrorKind::RateLimited:
    case AiErrorKind::Overloaded:
    case AiErrorKind::Network:
      return true;
    case AiErrorKind::Api:
      return error.status >= 500;
    default:
      return false;
  }
}

// Removes the request's entry whatever the outcome.
class Registration {
 public:
  Registration(AnswerServices& services, const std::string& id)
      : m_services(services), m_id(id), m_flag(services.register_request(id)) {}
  ~Registration() { m_services.unregister_request(m_id); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const std::atomic<bool>& flag() const { return *m_flag; }

 private:
  AnswerServices& m_services;
  std::string m_id;
  CancelFlag m_flag;
};

}  // namespace

std::uint64_t answer_time_out_secs(std::uint64_t secs) {
  return std::clamp<std::uint64_t>(secs, 10, 600);
}

AnswerClient::AnswerClient(std::shared_ptr<HttpClient> http, AnswerClientOptions options)
    : m_http(std::move(http)), m_options(std::move(options)) {
  if (!m_options.sleep)
    m_options.sleep = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
}

AiOutcome AnswerClient::stream_answer(AnswerServices& services, AiRequest request) const {
  Settings settings = services.settings();
  bool is_openai = settings.provider == "openai";
  bool deep = request.tier == "deep";
  const std::string& configured =
      is_openai ? (deep ? settings.openai_deep_model : settings.openai_fast_model)
                : (deep ? settings.deep_model : settings.fast_model);
  auto time_out = m_options.time_out_second * answer_time_out_secs(settings.request_timeout_secs);

  std::string model(trim_unicode(configured));
  if (model.empty()) return AiError::no_model();
  Result<std::optional<std::string>> read = services.api_key(settings.provider);
  if (!read) return AiError::key_unreadable(read.error().message());
  const std::optional<std::string>& key = read.value();
  if (!key) return AiError::of(AiErrorKind::NoKey);
  ProviderRequest provider = build_provider_request(settings, request, deep, is_openai, model, *key,
                                                    m_options.anthropic_base);
  // A key never goes out in the clear to another machine; this cannot get better on a retry.
  if (auto allowed = check_key_address(provider.url); !allowed.ok())
    return AiError::network(allowed.error().message());

  AiOutcome outcome;
  {
    Registration registration(services, request.request_id);
    outcome = attempt_loop(services, request, provider, time_out, registration.flag());
  }
  auto* answer = std::get_if<AiResult>(&outcome);
  if (!answer) return outcome;
  if (answer->model.empty()) answer->model = model;
  if (services.record_usage)
    services.record_usage(answer->model, answer->input_tokens, answer->output_tokens,
                          request.purpose.value_or("chat"));
  return outcome;
}

AiOutcome AnswerClient::attempt_loop(AnswerServices& services, const AiRequest& request,
                                     const ProviderRequest& provider,
                                     std::chrono::milliseconds time_out,
                                     const std::atomic<bool>& cancelled) const {
  HttpRequest http;
  http.method = "POST";
  http.url = provider.url;
  http.headers = provider_headers(provider);
  http.body = write_json(provider.body);
  http.redirects = Redirects::Refuse;

  for (std::uint32_t attempt = 1;; ++attempt) {
    if (cancelled.load()) return AiError::of(AiErrorKind::Cancelled);
    HttpTransfer transfer = m_http->start(http);
    HeadWait head = transfer.wait_head(Clock::now() + time_out);
    AiError error;
    if (head.outcome == WaitOutcome::TimedOut) return AiError::of(AiErrorKind::Timeout);
    if (head.outcome == WaitOutcome::Failed) {
      error = AiError::network(head.error);
    } else if (head.head.status >= 200 && head.head.status <= 299) {
      return stream_body(services, request, provider.is_openai, transfer, time_out, cancelled);
    } else {
      BodyRead body = transfer.read_body(m_options.error_body_cap, Clock::now() + time_out);
      std::string text;
      if (body.outcome == WaitOutcome::Ready)
        text = std::move(body.data);
      else if (body.over_cap)
        text = "The error response was larger than 1 MiB.";
      auto status = static_cast<std::uint16_t>(std::clamp(head.head.status, 0, 65535));
      error = api_error_from_response(status, head.head.header("retry-after"), text);
    }
    if (attempt > 2 || !retryable(error)) return error;
    if (error.kind == AiErrorKind::RateLimited && error.retry_after_secs) {
      if (*error.retry_after_secs > 20) return error;
      m_options.sleep(std::chrono::seconds(*error.retry_after_secs));
    } else {
      m_options.sleep(std::chrono::seconds(1u << attempt));
    }
  }
}

AiOutcome AnswerClient::stream_body(AnswerServices& services, const AiRequest& request,
                                    bool is_openai, HttpTransfer& transfer,
                                    std::chrono::milliseconds time_out,
                                    const std::atomic<bool>& cancelled) const {
  AiResult answer;
  SseParser parser;
  for (;;) {
    if (cancelled.load()) return AiError::of(AiErrorKind::Cancelled);
    ChunkWait chunk = transfer.next_chunk(Clock::now() + time_out);
    if (chunk.outcome == WaitOutcome::TimedOut) return AiError::of(AiErrorKind::Timeout);
    if (chunk.outcome == WaitOutcome::Failed) return AiError::network(chunk.error);
    if (chunk.outcome == WaitOutcome::Ended) break;
    for (const std::string& data : parser.push_data(chunk.data)) {
      // The members are read straight from the text; an event that is not JSON is dropped.
      std::optional<EventFields> event = scan_event_fields(data);
      if (!event) continue;
      FoldResult fold =
          is_openai ? fold_openai_chunk(*event, answer) : fold_anthropic_event(*event, answer);
      if (fold.error) return *fold.error;
      if (fold.piece && services.emit_delta)
        services.emit_delta(AiDelta{request.request_id, *fold.piece});
    }
  }
  if (answer.stop_reason == "refusal" && trim_unicode(answer.text).empty())
    return AiError::of(AiErrorKind::Refused);
  return answer;
}

}  // namespace dravik
