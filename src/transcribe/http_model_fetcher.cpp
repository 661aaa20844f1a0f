/*
 * Runs one streamed GET on a shared HttpClient and hands the response to the caller's callbacks,
 * the head first and then each body piece. Every wait gets a fresh deadline and watches the cancel
 * flag. The way a wait ends is mapped to an Outcome or to an error text.
 */
#include <charconv>

#include "net/http_client.h"
#include "transcribe/model_fetcher.h"

namespace dravik {

namespace {

// The whole header value must be one decimal number that fits 64 bits. "12x", an empty value or an
// overflow counts as no length, just like a missing header.
std::optional<uint64_t> content_length(const HttpHead& head) {
  auto text = head.header("Content-Length");
  if (!text) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Whole seconds, rounded down: 60000 ms reads "60 seconds", 1500 ms reads "1 seconds".
std::string stalled_text(std::chrono::milliseconds stall) {
  return "no data arrived for " + std::to_string(stall.count() / 1000) + " seconds";
}

class HttpModelFetcher final : public ModelFetcher {
 public:
  explicit HttpModelFetcher(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

  Result<Outcome> get(const std::string& url, std::chrono::milliseconds stall_timeout,
                      const std::atomic<bool>& cancelled,
                      const std::function<bool(const FetchHead&)>& on_head,
                      const std::function<bool(std::string_view)>& on_chunk) override {
    HttpRequest request;
    request.url = url;
    HttpTransfer transfer = m_client->start(std::move(request));
    // Computed anew for each wait, so stall_timeout bounds the silence between pieces and not the
    // whole transfer. A large model may take far longer than that as long as bytes keep coming.
    auto deadline = [&] { return std::chrono::steady_clock::now() + stall_timeout; };

    HeadWait head = transfer.wait_head(deadline(), &cancelled);
    if (head.outcome == WaitOutcome::Cancelled) return Outcome::cancelled;
    if (head.outcome == WaitOutcome::TimedOut) return make_error(stalled_text(stall_timeout));
    if (head.outcome != WaitOutcome::Ready) return make_error(head.error);
    // When the caller refuses the head, for instance over its status, no body piece is asked for.
    if (!on_head(FetchHead{head.head.status, content_length(head.head)})) return Outcome::stopped;

    while (true) {
      ChunkWait chunk = transfer.next_chunk(deadline(), &cancelled);
      switch (chunk.outcome) {
        case WaitOutcome::Ready:
          if (!on_chunk(chunk.data)) return Outcome::stopped;
          break;
        case WaitOutcome::Ended:
          return Outcome::complete;
        case WaitOutcome::Cancelled:
          return Outcome::cancelled;
        case WaitOutcome::TimedOut:
          return make_error(stalled_text(stall_timeout));
        case WaitOutcome::Failed:
          return make_error(chunk.error);
      }
    }
  }

 private:
  std::shared_ptr<HttpClient> m_client;
};

}  // namespace

std::unique_ptr<ModelFetcher> make_http_model_fetcher(std::shared_ptr<HttpClient> client) {
  return std::make_unique<HttpModelFetcher>(std::move(client));
}

}  // namespace dravik
