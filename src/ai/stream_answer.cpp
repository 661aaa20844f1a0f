/*
 * Carries one request from the settings to a finished answer or a single error. stream_answer
 * checks model, key and address before anything is sent, then attempt_loop posts the same request
 * up to three times. A success status hands the transfer to stream_body, whose outcome is final;
 * any other status goes to failed_response, whose error decides whether another attempt follows.
 * The cancel flag, registered under the request's id for the length of the loop, is the state
 * shared with other threads, and each wait is given it.
 */
#include "ai/stream_answer.h"

#include <algorithm>
#include <thread>

#include "ai/reply_checks.h"
#include "ai/sse_parser.h"
#include "ai/stream_events.h"
#include "core/text.h"
#include "net/http_values.h"
#include "net/url_policy.h"

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

// A Timeout is not retried, so a silent server costs the caller one time-out and not three. Of the
// Api errors, a 503 is tried again while a 400 would only fail the same way.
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
  // Shared ownership keeps the flag alive for the running attempt even if the services drop or
  // replace their own copy.
  CancelFlag m_flag;
};

// Sleeps in slices of at most kCancelCheck, so a cancel is noticed within about one slice however
// long the pause is. The time left may have just turned negative when it is computed; sleep_for
// then returns at once.
void pause_unless_cancelled(std::chrono::seconds pause, const std::atomic<bool>& cancelled) {
  auto until = Clock::now() + pause;
  while (!cancelled.load() && Clock::now() < until)
    std::this_thread::sleep_for(
        std::min<Clock::duration>(HttpTransfer::kCancelCheck, until - Clock::now()));
}

// A "retry-after" given as an HTTP date, as seconds from the response's own "date" (so the two
// clocks need not agree), or from now when it has none.
std::optional<std::uint64_t> retry_after_date_secs(const std::string& value,
                                                   const std::optional<std::string>& date) {
  std::optional<std::int64_t> at = http_date_epoch_seconds(value);
  if (!at) return std::nullopt;
  std::optional<std::int64_t> sent = date ? http_date_epoch_seconds(*date) : std::nullopt;
  std::int64_t now = sent ? *sent
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  // A date already past gives 0, which means retry at once, instead of wrapping to a huge unsigned
  // wait. With a "date" of 12:00:00 and a "retry-after" of 12:00:07 the result is 7.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *at - now));
}

}  // namespace

// 0 becomes 10, 45 stays 45 and 3600 becomes 600.
std::uint64_t answer_time_out_secs(std::uint64_t secs) {
  return std::clamp<std::uint64_t>(secs, 10, 600);
}

AnswerClient::AnswerClient(std::shared_ptr<HttpClient> http, AnswerClientOptions options)
    : m_http(std::move(http)), m_options(std::move(options)) {
  if (!m_options.sleep) m_options.sleep = pause_unless_cancelled;
}

AiOutcome AnswerClient::stream_answer(AnswerServices& services, AiRequest request) const {
  Settings settings = services.settings();
  bool is_openai = settings.provider == "openai";
  bool deep = request.tier == "deep";
  const std::string& configured =
      is_openai ? (deep ? settings.openai_deep_model : settings.openai_fast_model)
                : (deep ? settings.deep_model : settings.fast_model);
  // Bounds each single wait, not the whole answer: a setting of 45 allows 45 seconds for the head
  // and again for each chunk.
  auto time_out = m_options.time_out_second * answer_time_out_secs(settings.request_timeout_secs);

  std::string model(trim_unicode(configured));
  if (model.empty()) return AiError::no_model();
  // An unreadable key store and an absent key are different errors, so the result is tested before
  // the optional inside it.
  Result<std::optional<std::string>> read = services.api_key(settings.provider);
  if (!read) return AiError::key_unreadable(read.error().message());
  const std::optional<std::string>& key = read.value();
  if (!key) return AiError::of(AiErrorKind::NoKey);
  ProviderRequest provider = build_provider_request(settings, request, deep, is_openai, model, *key,
                                                    m_options.anthropic_base);
  // A key never goes out in the clear to another machine; this cannot get better on a retry.
  if (auto allowed = check_key_address(provider.url); !allowed.ok())
    return AiError::network(allowed.error().message());

  // The inner block ends the registration before usage is recorded, so the id is already forgotten
  // by then.
  AiOutcome outcome;
  {
    Registration registration(services, request.request_id);
    outcome = attempt_loop(services, request, provider, time_out, registration.flag());
  }
  // Usage is recorded for completed answers only. An error or a cancel in mid-stream returns here,
  // whatever counts had been read by then.
  auto* answer = std::get_if<AiResult>(&outcome);
  if (!answer) return outcome;
  // When the reply named no model, the one asked for stands in, both in the usage record and in
  // the returned answer.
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
  // A 3xx comes back as an ordinary status for failed_response, so the request reaches no address
  // but the one that passed check_key_address.
  http.redirects = Redirects::Refuse;

  // The wait the server last asked for, for the sentence after the last attempt.
  std::optional<std::uint64_t> asked_wait;
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (cancelled.load()) return AiError::of(AiErrorKind::Cancelled);
    HttpTransfer transfer = m_http->start(http);
    HeadWait head = transfer.wait_head(Clock::now() + time_out, &cancelled);
    AiError error;
    if (head.outcome == WaitOutcome::Cancelled) return AiError::of(AiErrorKind::Cancelled);
    if (head.outcome == WaitOutcome::TimedOut) return AiError::of(AiErrorKind::Timeout);
    if (head.outcome == WaitOutcome::Failed) {
      error = AiError::network(head.error);
    } else if (head.head.status >= 200 && head.head.status <= 299) {
      // Never retried, even on a network error: pieces may already have gone out through
      // emit_delta, and a second attempt would send the text from its beginning again.
      return stream_body(services, request, provider, transfer, head.head, time_out, cancelled);
    } else {
      error = failed_response(transfer, head.head, provider.url, time_out, cancelled);
      if (error.kind == AiErrorKind::Cancelled) return error;
    }
    // If the first two attempts are told to wait 5 seconds and the third gets a rate limit without
    // a time, the final error still reports 5.
    if (error.kind == AiErrorKind::RateLimited && error.retry_after_secs)
      asked_wait = error.retry_after_secs;
    if (attempt > 2 || !retryable(error)) {
      if (error.kind == AiErrorKind::RateLimited && !error.retry_after_secs)
        error.retry_after_secs = asked_wait;
      return error;
    }
    if (error.kind == AiErrorKind::RateLimited && error.retry_after_secs) {
      // A longer wait is left to the caller, who finds it in the error: 20 seconds are slept here,
      // 21 end the request at once.
      if (*error.retry_after_secs > 20) return error;
      m_options.sleep(std::chrono::seconds(*error.retry_after_secs), cancelled);
    } else {
      // 2 seconds after the first attempt and 4 after the second. A cancel during either pause is
      // turned into an error at the top of the loop.
      m_options.sleep(std::chrono::seconds(1u << attempt), cancelled);
    }
  }
}

AiError AnswerClient::failed_response(HttpTransfer& transfer, const HttpHead& head,
                                      const std::string& url, std::chrono::milliseconds time_out,
                                      const std::atomic<bool>& cancelled) const {
  // Clamped before the cast, so an out-of-range status cannot wrap into a different, plausible
  // one.
  auto status = static_cast<std::uint16_t>(std::clamp(head.status, 0, 65535));
  // 304 is not a redirect to another address and takes the ordinary path below. For the others the
  // body is not read.
  if (status >= 300 && status <= 399 && status != 304)
    return AiError::api(status, redirect_text(url, head.header("location")));
  BodyRead body = transfer.read_body(m_options.error_body_cap, Clock::now() + time_out, &cancelled);
  if (body.outcome == WaitOutcome::Cancelled) return AiError::of(AiErrorKind::Cancelled);
  std::optional<std::string> retry_after = head.header("retry-after");
  AiError error;
  // A body that timed out or broke off is passed on as empty, since the status alone still
  // classifies the error.
  if (body.over_cap)
    error = classify_api_error(status, {}, "The error response was larger than 1 MiB.",
                               retry_after ? parse_retry_after(*retry_after) : std::nullopt);
  else
    error = api_error_from_response(status, retry_after,
                                    body.outcome == WaitOutcome::Ready ? body.data : std::string());
  // Reached with no wait when the header was not understood as a number of seconds; it is then
  // tried as a date.
  if (error.kind == AiErrorKind::RateLimited && !error.retry_after_secs && retry_after)
    error.retry_after_secs = retry_after_date_secs(*retry_after, head.header("date"));
  return error;
}

AiOutcome AnswerClient::stream_body(AnswerServices& services, const AiRequest& request,
                                    const ProviderRequest& provider, HttpTransfer& transfer,
                                    const HttpHead& head, std::chrono::milliseconds time_out,
                                    const std::atomic<bool>& cancelled) const {
  const bool is_openai = provider.is_openai;
  std::string media = media_type(head.header("content-type"));
  if (is_openai && media == "application/json") {
    BodyRead body =
        transfer.read_body(m_options.json_answer_cap, Clock::now() + time_out, &cancelled);
    if (body.outcome == WaitOutcome::Cancelled) return AiError::of(AiErrorKind::Cancelled);
    if (body.outcome == WaitOutcome::TimedOut) return AiError::of(AiErrorKind::Timeout);
    // A body over the cap is not a network fault: it falls through, yields no answer and ends in
    // not_an_answer.
    if (body.outcome == WaitOutcome::Failed && !body.over_cap) return AiError::network(body.error);
    std::optional<AiResult> answer =
        body.outcome == WaitOutcome::Ready ? read_completion(body.data) : std::nullopt;
    if (!answer) return not_an_answer(provider.url, media);
    // The whole text goes out as one piece, so a listener that only collects deltas sees it too.
    if (services.emit_delta && !answer->text.empty())
      services.emit_delta(AiDelta{request.request_id, answer->text});
    return *answer;
  }
  // A reply without a content type may still be a stream; anything else named is not one.
  if (!media.empty() && media != "text/event-stream") return not_an_answer(provider.url, media);

  // Filled event by event by the fold functions. Each error return below discards what it holds,
  // though pieces already emitted stay with the listener.
  AiResult answer;
  SseParser parser;
  bool any_event = false, ended = false;
  for (;;) {
    if (cancelled.load()) return AiError::of(AiErrorKind::Cancelled);
    // The deadline starts afresh for each chunk, so a long answer may run past the time-out as
    // long as the server keeps sending.
    ChunkWait chunk = transfer.next_chunk(Clock::now() + time_out, &cancelled);
    if (chunk.outcome == WaitOutcome::Cancelled) return AiError::of(AiErrorKind::Cancelled);
    if (chunk.outcome == WaitOutcome::TimedOut) return AiError::of(AiErrorKind::Timeout);
    if (chunk.outcome == WaitOutcome::Failed) return AiError::network(chunk.error);
    if (chunk.outcome == WaitOutcome::Ended) break;
    for (const std::string& data : parser.push_data(chunk.data)) {
      if (is_openai && data == "[DONE]") ended = true;
      // The members are read straight from the text; an event that is not JSON is dropped.
      std::optional<EventFields> event = scan_event_fields(data);
      if (!event) continue;
      any_event = true;
      // The end mark does not leave the loop. Events after it are still folded in, as OpenAI can
      // send the token counts in a chunk that follows the finish reason.
      if (is_openai ? event->choice_finish_reason.has_value() : event->type == "message_stop")
        ended = true;
      FoldResult fold =
          is_openai ? fold_openai_chunk(*event, answer) : fold_anthropic_event(*event, answer);
      if (fold.error) return *fold.error;
      if (fold.piece && services.emit_delta)
        services.emit_delta(AiDelta{request.request_id, *fold.piece});
    }
  }
  // Tested before the end mark, because a stream without events lacks that too and would otherwise
  // be reported as cut off, hiding the hint about the base URL.
  if (!any_event) return no_answer_events(provider.url);
  // A server that closes without a length cuts an answer off without any transfer error.
  if (!ended) return AiError::network("The answer stream ended before the answer was complete.");
  // A refusal that came with visible text is returned as an answer; only one with nothing but
  // white space becomes an error.
  if (answer.stop_reason == "refusal" && trim_unicode(answer.text).empty())
    return AiError::of(AiErrorKind::Refused);
  return answer;
}

}  // namespace dravik
