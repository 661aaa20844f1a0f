#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace dravik {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using Deadline = std::chrono::steady_clock::time_point;

enum class Redirects { Follow, Refuse };

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent in this order after the client's own
  std::string body;     // sent when non-empty or when the method is POST
  Redirects redirects = Redirects::Follow;
};

struct HttpHead {
  int status = 0;
  HttpHeaders headers;  // names as the server wrote them
  // The first value of a header, the name compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// One outcome of waiting on a transfer. Cancelled: the caller's flag was set during the wait.
enum class WaitOutcome { Ready, Ended, Failed, TimedOut, Cancelled };

// A flag another thread sets to end the waits of a transfer early; none waits to the deadline.
using CancelWatch = const std::atomic<bool>*;

struct HeadWait {
  WaitOutcome outcome = WaitOutcome::TimedOut;
  HttpHead head;
  std::string error;  // Failed: the client's sentence
};

struct ChunkWait {
  WaitOutcome outcome = WaitOutcome::TimedOut;  // Ready: `data` holds bytes; Ended: body complete
  std::string data;
  std::string error;
};

struct BodyRead {
  WaitOutcome outcome = WaitOutcome::TimedOut;  // Ready: whole body in `data`
  std::string data;
  bool over_cap = false;  // Failed because the body passed the cap; `data` holds the first bytes
  std::string error;
};

class TransferState;

// The receiving end of one request. Waits block the calling thread only; dropping the handle
// aborts the transfer. Use from one thread at a time. A wait given a cancel flag ends within
// kCancelCheck of the flag being set.
class HttpTransfer {
 public:
  HttpTransfer(std::shared_ptr<TransferState> state) : m_state(std::move(state)) {}  // NOLINT
  HttpTransfer(HttpTransfer&&) noexcept = default;
  HttpTransfer& operator=(HttpTransfer&&) noexcept = default;
  ~HttpTransfer();

  static constexpr std::chrono::milliseconds kCancelCheck{50};

  // Status and headers of the final response, or why there are none.
  HeadWait wait_head(Deadline deadline, CancelWatch cancelled = nullptr);
  // The next bytes of the body as they arrive.
  ChunkWait next_chunk(Deadline deadline, CancelWatch cancelled = nullptr);
  // The whole body, at most `cap` bytes; more ends the read as Failed with over_cap set.
  BodyRead read_body(std::size_t cap, Deadline deadline, CancelWatch cancelled = nullptr);

 private:
  std::shared_ptr<TransferState> m_state;
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{15000};
  std::string user_agent = "dravik/1.0.3";
  // Certificate authorities to trust instead of the system's; tests trust their own.
  std::string ca_file;
};

class NetworkLoop;

// The one HTTP client of the process: a libcurl multi handle driven by one network thread,
// which keeps one pool of connections for every request. Proxies come from the usual
// environment variables (https_proxy, no_proxy, ...); a tunnel's own answer never shows as the
// response. Safe to use from any thread. It must
// outlive every transfer it started (the process's client lives until exit).
class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request at once. A request the client refuses (a header with a control
  // character, a scheme other than http or https) gives a transfer that has already failed.
  HttpTransfer start(HttpRequest request);

 private:
  explicit HttpClient(std::unique_ptr<NetworkLoop> loop);
  std::unique_ptr<NetworkLoop> m_loop;
};

// Whether a header name or value carries a byte that could end or split the header line.
bool has_control_character(std::string_view text);

}  // namespace dravik
